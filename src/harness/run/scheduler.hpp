#pragma once
// Runs the selected tests, each on a thread of its own, at most the thread
// count at a time; reports every event to the formatter from the calling
// (main) thread.

#include <chrono>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "harness/base/host.hpp"
#include "harness/cli/time_budget.hpp"
#include "harness/report/formatter.hpp"
#include "harness/run/test_function.hpp"
#include "harness/select/selection.hpp"
#include "platform/base/error.hpp"
#include "platform/interrupt/interrupt.hpp"

namespace harness {

inline constexpr unsigned long_running_seconds = 60;

struct ScheduleSettings {
    std::size_t thread_count = 1;
    // How long a test runs before it is reported as still running (parallel
    // mode); the report always says long_running_seconds.
    std::chrono::steady_clock::duration long_running_after =
        std::chrono::seconds(long_running_seconds);
    bool fail_fast = false;
    // With --ensure-time: each test's time is judged against its kind's budget.
    std::optional<TimeBudgets> time_budgets;
    // How many more times a failed test runs (GOLDEN_TEST_RETRIES), and
    // whether one that then passes counts as failed (GOLDEN_FLAKY_RESULT).
    std::size_t retries = 0;
    bool flaky_fails = false;
    // How many times each test runs (GOLDEN_TEST_REPEAT); the runs come in
    // as entries of their own (repeated_runs).
    std::size_t repeat = 1;
    TestRunSettings test;
};

struct ScheduleResult {
    RunTotals totals;
    std::vector<FinishedTest> successes;
    std::vector<FinishedTest> failures;
    // The failed tries of the tests that passed on a retry.
    std::vector<FinishedTest> flaky;
    // The interrupt that stopped the run: the results of the tests it cut
    // short are not in the report.
    std::optional<platform::Interruption> interrupted;
};

// The run's interrupts, heard from before the run makes anything until its
// reports are closed. The first one is kept; while the scheduler runs tests
// it is told at once (also of one that came before it started).
class RunInterrupts {
public:
    using Listener = std::function<void(const platform::Interruption&)>;
    void arrived(const platform::Interruption& what);
    void listen(Listener listener);
    void stop_listening();
    std::optional<platform::Interruption> first() const;
    // A second interrupt ends the process at once, on the watch's thread; from
    // then on the run writes nothing more: wait_if_ending() keeps the calling
    // thread until the process has ended.
    void ending_at_once();
    void wait_if_ending() const;

private:
    mutable std::mutex mutex_;
    std::optional<platform::Interruption> first_;
    Listener listener_;
    std::atomic<bool> ending_{false};
};

// The line on standard error of a run stopped by an interrupt, once its
// running tests have ended; `again`: of one ended at once by a second interrupt.
std::string interrupt_line(const platform::Interruption& what, bool again);

// Each test `repeat` times, one after the other, each run a copy of its
// entry that knows its number, kept in `copies`; a test reported as ignored
// stays one entry. With a repeat of 1, the tests as they are.
std::vector<SelectedTest> repeated_runs(std::vector<SelectedTest> tests, std::size_t repeat,
                                        std::deque<TestEntry>& copies);

// Runs every test (or stops early on --fail-fast, a failed report or log
// write, or an interrupt); afterwards every thread has been joined. Tests that
// --fail-fast kept from starting are reported as not run. The --logfile log
// gets one line per result when `log` is given; once a write to it failed,
// no test starts and no later result is reported. The error, made as the
// line that ends the run (run_error.hpp): a thread that could not be made.
// The run stops at the first of `interrupts`. A failed test runs again, as
// long as it has tries left and the run is not stopping: each try is
// reported, and its result is that of its last try.
[[nodiscard]] platform::Result<ScheduleResult> run_schedule(
    std::vector<SelectedTest> tests, const ScheduleSettings& settings, Host& host,
    Formatter& formatter, ReportWriter& out, ReportWriter* log, RunInterrupts& interrupts);

}  // namespace harness
