#pragma once
// What the two console formats (pretty and terse) share: colour, the start
// line, the closing results sections and the summary.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "harness/report/formatter.hpp"

namespace harness {

class ConsoleFormatter : public Formatter {
public:
    ConsoleFormatter(const FormatSettings& settings, ReportWriter& out)
        : settings_(settings), out_(out) {}

    void list(const std::vector<const TestEntry*>& tests, std::size_t filtered_out) override;
    void run_start(std::size_t count, std::optional<std::uint64_t> seed) override;
    void test_not_run(const TestEntry& entry, NotRunCause) override;
    // A try is reported with the test's result.
    void test_retrying(const TestResult&) override {}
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
    void write_results(std::string_view title, std::span<const FinishedTest> tests);
    // Keeps what the closing sections say of the test: its time note, if
    // any, and how its runs went in a repeated run.
    void note_result(const TestResult& result);

    FormatSettings settings_;
    ReportWriter& out_;
    std::size_t total_ = 0;
    std::vector<std::string> time_notes_;

private:
    // How the runs of one test went (GOLDEN_TEST_REPEAT), in the order the tests were selected.
    struct Runs {
        std::string_view name;
        std::size_t ended = 0;
        std::size_t failed = 0;
        std::size_t not_run = 0;
    };
    Runs& runs_of(const TestEntry& entry);
    std::vector<Runs> runs_;
    std::unordered_map<std::string_view, std::size_t> runs_index_;  // name -> position in runs_
};

// The line after a verdict that tells how a retried test's tries went:
// "test NAME passed on try 2 of 3 (flaky)\n"; nothing without retries or
// for a test that passed at once.
std::string tries_line(const TestResult& result, const FormatSettings& settings);

// "test NAME has been running for over N seconds\n"
std::string long_running_line(const TestEntry& entry, unsigned seconds);

}  // namespace harness
