/*
 * Tracks which test each thread is running and sends that test's output, notes and process cleanup
 * to the right place. A TestScope sets a pointer of its own thread; the other functions work on
 * that context or on one passed in. A thread without a scope has no current test, even if a test
 * started it.
 */
#include "harness/run/test_context.hpp"

#include "harness/base/console_lock.hpp"

namespace harness {
namespace {

thread_local TestContext* current_context = nullptr;

}  // namespace

TestContext* current_test() { return current_context; }

// Scopes can nest: the earlier pointer is kept here and comes back when this scope ends.
TestScope::TestScope(TestContext& context) : previous_(current_context) {
    current_context = &context;
}

TestScope::~TestScope() { current_context = previous_; }

platform::ProcessOwner* current_test_processes() {
    TestContext* context = current_test();
    if (context == nullptr) return nullptr;
    // Made on first request, so a test that never asks has no owner and its cleanup returns at
    // once.
    if (!context->processes) context->processes = std::make_unique<platform::ProcessOwner>();
    return context->processes.get();
}

void end_test_processes() {
    if (TestContext* context = current_test()) end_test_processes(*context);
}

void end_test_processes(TestContext& context) {
    if (!context.processes) return;
    const platform::EndedProcesses ended = context.processes->end_all();
    // Added up because cleanup can run more than once in a test: 2 ended early and 1 at the end
    // give 3.
    context.processes_ended += ended.count;
    if (ended.error)
        write_test_note(context, "could not end every process that its runs left running: " +
                                     ended.error->display());
}

void write_test_note(TestContext& context, std::string_view text) {
    if (context.host == nullptr) return;  // a context made by hand, in a test of its own
    write_uncaptured(*context.host, OutStream::err,
                     "note: test " + std::string(context.name) + " " + std::string(text) + "\n");
}

void write_test_output(TestContext& context, std::string_view text) {
    if (context.capture) {
        context.captured.append(text);
        return;
    }
    write_uncaptured(*context.host, context.uncaptured, text);
}

void write_uncaptured(Host& host, OutStream stream, std::string_view text) {
    std::lock_guard lock(console_mutex());
    // A test's own output has nowhere to report a failed write to.
    (void)host.write(stream, text);
}

}  // namespace harness
