#include "capture.hpp"

#include <cstdio>
#include <exception>

#include "failure.hpp"
#include "options.hpp"
#include "output.hpp"

namespace harness {
namespace {

thread_local TestContext* current_context = nullptr;

}  // namespace

TestContext* current_test() { return current_context; }

TestScope::TestScope(TestContext& context) : previous_(current_context) {
    current_context = &context;
}

TestScope::~TestScope() { current_context = previous_; }

std::mutex& console_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::atomic<bool>& process_hint_flag() {
    static std::atomic<bool> flag{false};
    return flag;
}

void write_test_output(TestContext& context, std::string_view text) {
    if (context.capture) {
        context.captured.append(text);
        return;
    }
    std::lock_guard lock(console_mutex());
    // A test's own output has nowhere to report a failed write to.
    (void)context.host->write(OutStream::out, text);
}

void test_print(std::string_view text) {
    if (TestContext* context = current_test()) {
        write_test_output(*context, text);
        return;
    }
    // Outside a running test (a helper used on its own): plain standard output.
    std::lock_guard lock(console_mutex());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

std::string failure_report(std::string_view test_name, std::uint64_t thread_id,
                           const std::optional<FailurePosition>& position,
                           std::string_view message, std::string_view backtrace, bool with_hint) {
    std::string report = "\ntest thread " + std::string(test_name) + " (" +
                         std::to_string(thread_id) + ") ";
    if (position) {
        report += "failed a check at " + position->file + ":" + std::to_string(position->line) +
                  ":" + std::to_string(position->column) + ":\n";
    } else {
        report += "stopped on an uncaught exception:\n";
    }
    report += message;
    if (report.back() != '\n') report += '\n';
    if (!backtrace.empty()) {
        report += "call trace:\n";
        report += backtrace;
        if (report.back() != '\n') report += '\n';
    }
    if (with_hint) {
        report += "hint: set ";
        report += backtrace_var;
        report += "=1 to add a call trace to failure reports\n";
    }
    return report;
}

namespace {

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
