#pragma once
// The report as a sequence of events, rendered by one format object. The
// scheduler only emits events; formats decide every byte of the console.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "options.hpp"
#include "outcome.hpp"
#include "report_writer.hpp"
#include "test_entry.hpp"

namespace harness {

struct TestResult {
    const TestEntry* entry;
    Verdict verdict;
    std::string output;  // captured, decoded as UTF-8
    std::optional<std::chrono::duration<double>> duration;  // with --report-time
};

struct FinishedTest {
    std::string name;
    std::string output;
};

struct RunTotals {
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t ignored = 0;
    std::size_t measured = 0;
    std::size_t filtered_out = 0;
};

struct RunEnd {
    RunTotals totals;
    const std::vector<FinishedTest>& successes;  // in order of ending
    const std::vector<FinishedTest>& failures;   // in order of ending
    std::chrono::duration<double> elapsed;
    bool show_output;
};

class Formatter {
public:
    virtual ~Formatter() = default;
    virtual void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) = 0;
    // Just before the test's function starts (or it is reported as ignored).
    virtual void test_start(const TestEntry& entry) = 0;
    virtual void test_long_running(const TestEntry& entry, unsigned seconds) = 0;
    virtual void test_result(const TestResult& result) = 0;
    virtual void run_end(const RunEnd& end) = 0;
};

struct FormatSettings {
    ReportFormat format = ReportFormat::pretty;
    bool parallel = true;
    bool colour = false;
};

std::unique_ptr<Formatter> make_formatter(const FormatSettings& settings, ReportWriter& out);

// `value` with exactly `digits` digits after the point: fixed_decimal(4.0712, 2) is "4.07".
std::string fixed_decimal(double value, int digits);
// "4.07s"
std::string format_seconds(std::chrono::duration<double> elapsed);

}  // namespace harness
