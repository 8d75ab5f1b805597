/*
 * Runs one test on the calling thread and turns however it ends into a TestOutcome. A fresh
 * context is filled from the settings and made current while the function runs; an exception
 * becomes a failure whose report goes to the test's output. Leftover processes are then ended, and
 * only after that is the result turned round for a test expected to fail. The captured text leaves
 * the context last, so it holds the reports too.
 */
#include "harness/run/test_function.hpp"

#include <exception>
#include <optional>

#include "harness/run/failure.hpp"
#include "harness/run/failure_report.hpp"
#include "harness/run/test_context.hpp"

namespace harness {
namespace {

// The hint is given once per process.
std::atomic<bool>& process_hint_flag() {
    static std::atomic<bool> flag{false};
    return flag;
}

TestFailure report_failure(TestContext& context, FailureKind kind,
                           const std::optional<FailurePosition>& position, std::string message,
                           std::string_view backtrace, std::string summary = {}) {
    // The exchange reads and sets the flag in one step, so of several tests failing at once just
    // one sees false. The flag is set even when call traces suppress the hint.
    bool already = context.hint_given->exchange(true);
    // With call traces on, the hint has nothing left to say.
    const bool with_hint = !already && !context.want_backtrace;
    TestFailure failure{kind, std::move(message), {}, std::move(summary)};
    // `message` has been moved from by now, so the report reads the copy held in `failure`.
    failure.report = failure_report(context.name, context.host->current_thread_id(), position,
                                    failure.message, backtrace, with_hint);
    // Done before the report is written, so the test's output and the returned failure hold the
    // same final text.
    if (context.listener) {
        failure.report += context.listener->failed(failure.report);
        context.listener->correct(failure.report);
    }
    write_test_output(context, failure.report);
    return failure;
}

}  // namespace

TestOutcome run_test_function(const TestEntry& entry, Host& host, const TestRunSettings& settings,
                              const Attempt& attempt) {
    TestContext context;
    context.name = entry.name;
    context.attempt = attempt;
    context.host = &host;
    context.capture = settings.capture;
    context.uncaptured = settings.uncaptured;
    context.want_backtrace = settings.want_backtrace;
    context.hint_given = settings.hint_given != nullptr ? settings.hint_given
                                                        : &process_hint_flag();
    // Counted anew on each call: with 30 seconds, a test starting at second 100 has its deadline
    // at second 130.
    if (settings.test_timeout)
        context.timeout = TestTimeout{*settings.test_timeout,
                                      std::chrono::steady_clock::now() + *settings.test_timeout};
    std::optional<TestFailure> failure;
    // Read as the failure is caught, before anything else is done about it
    // (a layer above may keep files for a while).
    bool caught_before_interrupt = false;
    const auto caught = [&] {
        // Without a flag, a caught failure counts as before the interrupt.
        caught_before_interrupt = settings.interrupted == nullptr || !settings.interrupted->load();
    };
    {
        TestScope scope(context);
        try {
            // A throw becomes a value in `failure`, so the steps below follow whether the test
            // returned or threw.
            entry.call();
        } catch (const AssertionFailure& error) {
            caught();
            const auto& where = error.where();
            failure = report_failure(
                context, FailureKind::check,
                FailurePosition{where.file_name(), where.line(), where.column()},
                error.message(), error.backtrace(), error.summary());
        } catch (const std::exception& error) {
            caught();
            failure = report_failure(context, FailureKind::exception, std::nullopt, error.what(), {});
        } catch (...) {
            caught();
            failure = report_failure(context, FailureKind::exception, std::nullopt,
                                     "an exception of unknown type", {});
        }
        // Nothing its runs started outlives the test.
        end_test_processes(context);
        // Includes processes ended earlier, while the test was still running.
        if (context.processes_ended != 0)
            write_test_note(context, "ended " + std::to_string(context.processes_ended) +
                                         (context.processes_ended == 1 ? " process" : " processes") +
                                         " that its runs left running");
        if (entry.should_fail && !failure) {
            failure = judged_failure(FailureKind::should_have_failed,
                                     "test " + std::string(entry.name) +
                                         " returned, but it is marked as expected to fail");
            write_test_output(context, failure->report);
        } else if (entry.should_fail) {
            // The verdict becomes passed, but the report already written stays in the test's
            // output.
            failure.reset();  // failing was what it should do
        }
    }
    TestOutcome outcome;
    outcome.verdict = failure ? Verdict::failed : Verdict::passed;
    outcome.captured = std::move(context.captured);
    outcome.failure = std::move(failure);
    // False as well for a test that returned when it should have failed, since nothing was caught.
    outcome.failed_before_interrupt = outcome.failure && caught_before_interrupt;
    return outcome;
}

}  // namespace harness
