#include "test_function.hpp"

#include <exception>
#include <optional>

#include "failure.hpp"
#include "failure_report.hpp"
#include "test_context.hpp"

namespace harness {
namespace {

// The hint is given once per process.
std::atomic<bool>& process_hint_flag() {
    static std::atomic<bool> flag{false};
    return flag;
}

void report_failure(TestContext& context, const std::optional<FailurePosition>& position,
                    std::string_view message, std::string_view backtrace) {
    bool already = context.hint_given->exchange(true);
    // With call traces on, the hint has nothing left to say.
    const bool with_hint = !already && !context.want_backtrace;
    write_test_output(context, failure_report(context.name, context.host->current_thread_id(),
                                              position, message, backtrace, with_hint));
}

}  // namespace

TestOutcome run_test_function(const TestEntry& entry, Host& host,
                              const TestRunSettings& settings) {
    TestContext context;
    context.name = entry.name;
    context.host = &host;
    context.capture = settings.capture;
    context.want_backtrace = settings.want_backtrace;
    context.hint_given = settings.hint_given != nullptr ? settings.hint_given
                                                        : &process_hint_flag();
    if (settings.time_limit)
        context.time_limit =
            TimeLimit{*settings.time_limit, std::chrono::steady_clock::now() + *settings.time_limit};
    bool failed = false;
    {
        TestScope scope(context);
        try {
            entry.function();
        } catch (const AssertionFailure& failure) {
            failed = true;
            const auto& where = failure.where();
            report_failure(context,
                           FailurePosition{where.file_name(), where.line(), where.column()},
                           failure.message(), failure.backtrace());
        } catch (const std::exception& error) {
            failed = true;
            report_failure(context, std::nullopt, error.what(), {});
        } catch (...) {
            failed = true;
            report_failure(context, std::nullopt, "an exception of unknown type", {});
        }
        if (entry.should_fail && !failed)
            write_test_output(context, "\ntest " + std::string(entry.name) +
                                           " returned, but it is marked as expected to fail\n");
    }
    TestOutcome outcome;
    outcome.verdict = failed != entry.should_fail ? Verdict::failed : Verdict::passed;
    outcome.captured = std::move(context.captured);
    return outcome;
}

}  // namespace harness
