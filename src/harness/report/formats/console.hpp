#pragma once
// What the two console formats (pretty and terse) share: colour, the start
// line, the closing results sections and the summary.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "harness/report/formatter.hpp"

namespace harness {

class ConsoleFormatter : public Formatter {
public:
    ConsoleFormatter(const FormatSettings& settings, ReportWriter& out)
        : settings_(settings), out_(out) {}

    void list(const std::vector<const TestEntry*>& tests, std::size_t filtered_out) override;
    void run_start(std::size_t count, std::optional<std::uint64_t> seed) override;
    void test_not_run(const TestEntry&, NotRunCause) override {}
    // The runner's own line on standard error tells of an interrupt.
    void test_interrupted(const TestEntry&, std::chrono::duration<double>) override {}
    void run_end(const RunEnd& end) override;
    void run_interrupted(const RunInterrupted&) override {}

protected:
    static constexpr std::string_view green = "\x1b[32m";
    static constexpr std::string_view red = "\x1b[31m";
    static constexpr std::string_view yellow = "\x1b[33m";

    // The word in its colour when colour is on.
    std::string coloured(std::string_view word, std::string_view colour) const;
    void write_results(std::string_view title, const std::vector<FinishedTest>& tests);
    // Keeps the test's time note, if any, for the closing section.
    void note_time(const TestResult& result);

    FormatSettings settings_;
    ReportWriter& out_;
    std::size_t total_ = 0;
    std::vector<std::string> time_notes_;
};

// "test NAME has been running for over N seconds\n"
std::string long_running_line(const TestEntry& entry, unsigned seconds);

}  // namespace harness
