#pragma once
// The report as a sequence of events, rendered by one format object. The
// scheduler only emits events; formats decide every byte of the console.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "harness/base/choices.hpp"
#include "harness/base/outcome.hpp"
#include "harness/base/test_entry.hpp"
#include "harness/cli/time_budget.hpp"
#include "harness/report/report_writer.hpp"
#include "platform/text/decimal.hpp"

namespace harness {

struct TestResult {
    const TestEntry* entry;
    Verdict verdict;
    std::string output;  // captured, decoded as UTF-8
    // How long the test ran; absent for a test that did not run (ignored).
    std::optional<std::chrono::duration<double>> duration;
    // Why it failed; set exactly when the verdict is `failed`.
    std::optional<TestFailure> failure;
    // The limit of its time budget it went past, with --ensure-time.
    std::optional<OverBudget> over_budget;
    // With retries (GOLDEN_TEST_RETRIES): which try this is, from 1 (0
    // without retries), and the failed tries before it, in order.
    std::size_t try_number = 0;
    std::vector<TestResult> failed_tries;
};

// A test that passed on a retry, whether it counts as passed or, where flaky
// tests fail, as failed.
inline bool is_flaky(const TestResult& result) {
    return !result.failed_tries.empty() &&
           (result.verdict == Verdict::passed || (result.failure && result.failure->kind == FailureKind::flaky));
}

// One output of the closing sections: a test's, or one try's of it.
struct FinishedTest {
    std::string name;
    std::string output;
    std::size_t run = 0;         // of a repeated test, from 1; 0 when not repeated
    std::size_t try_number = 0;  // from 1 with retries; 0 without
};

struct RunTotals {
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t ignored = 0;
    std::size_t measured = 0;
    std::size_t filtered_out = 0;
    // Selected, but never started: --fail-fast or an interrupt stopped the run first.
    std::size_t not_run = 0;
    // Started, but cut short by an interrupt: they have no verdict.
    std::size_t interrupted = 0;
    // Passed only on a retry; counted as passed, or as failed when flaky tests fail.
    std::size_t flaky = 0;
};

// Why a selected test never started.
enum class NotRunCause { fail_fast, interrupted };

// How a run stopped by an interrupt ended, once its running tests had ended.
struct RunInterrupted {
    std::string by;  // the interrupt's name, "SIGINT" or the like
    RunTotals totals;
    std::chrono::duration<double> elapsed;
};

struct RunEnd {
    RunTotals totals;
    const std::vector<FinishedTest>& successes;  // in order of ending
    const std::vector<FinishedTest>& failures;   // in order of ending
    std::chrono::duration<double> elapsed;
    bool show_output;
    // The failed tries of the tests that passed on a retry, in order of ending.
    std::span<const FinishedTest> flaky = {};
};

class Formatter {
public:
    virtual ~Formatter() = default;
    // --list: the selected tests, instead of a run.
    virtual void list(const std::vector<const TestEntry*>& tests, std::size_t filtered_out) = 0;
    virtual void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) = 0;
    // Just before the test's function starts (or it is reported as ignored).
    virtual void test_start(const TestEntry& entry) = 0;
    virtual void test_long_running(const TestEntry& entry, unsigned seconds) = 0;
    virtual void test_result(const TestResult& result) = 0;
    // A try of the test failed and it runs again (GOLDEN_TEST_RETRIES); its
    // result follows when its last try has ended.
    virtual void test_retrying(const TestResult& failed_try) = 0;
    // A selected test that will not start, because the run stopped first.
    virtual void test_not_run(const TestEntry& entry, NotRunCause cause) = 0;
    // A started test that an interrupt cut short after it `ran` that long; it
    // gets no result.
    virtual void test_interrupted(const TestEntry& entry, std::chrono::duration<double> ran) = 0;
    virtual void run_end(const RunEnd& end) = 0;
    // Instead of run_end, when an interrupt stopped the run.
    virtual void run_interrupted(const RunInterrupted& what) = 0;
};

struct FormatSettings {
    ReportFormat format = ReportFormat::pretty;
    bool parallel = true;
    bool colour = false;
    bool report_time = false;  // each verdict line shows the test's time
    // For the JUnit document: the suite program's name, where and when it ran.
    std::string suite_name;
    std::string host_name;
    std::chrono::system_clock::time_point started_at;
    // Where a text that a report for programs cuts is whole, when the run
    // writes such a place besides (the console report beside the JUnit file).
    std::string whole_text_at;
    // How often a failed test runs again, each test runs, and whether a test
    // that passed on a retry counts as failed; reports name them only when set.
    std::size_t retries = 0;
    std::size_t repeat = 1;
    bool flaky_fails = false;
};

// Hands every event to `first`, then to `second`: two reports of one run.
std::unique_ptr<Formatter> tee_formatter(std::unique_ptr<Formatter> first,
                                         std::unique_ptr<Formatter> second);

// "4.07s"
std::string format_seconds(std::chrono::duration<double> elapsed);
// "test NAME has been running for over N seconds"
std::string long_running_sentence(const TestEntry& entry, unsigned seconds);
// The budget limit a test went past (--ensure-time) as a sentence, unless
// going past it is already the test's failure.
std::optional<std::string> time_note(const TestResult& result);
// --list as text: "NAME: test" a line, then, `with_totals`, an empty line
// (when a test was listed) and "N tests, 0 benchmarks".
std::string list_text(const std::vector<const TestEntry*>& tests, bool with_totals);
// Why a test never started, as the machine-readable reports say it.
std::string_view not_run_reason(NotRunCause cause);
// The first line of a text, without its line end (all of it when it has one line).
std::string_view first_line(std::string_view text);
// " (run 7 of 50, try 2 of 3)": which run and try an output is of, or
// nothing when the run repeats and retries nothing.
std::string attempt_label(std::size_t run, std::size_t try_number, const FormatSettings& settings);

}  // namespace harness
