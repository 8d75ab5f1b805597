#include "test_context.hpp"

#include "console_lock.hpp"

namespace harness {
namespace {

thread_local TestContext* current_context = nullptr;

}  // namespace

TestContext* current_test() { return current_context; }

TestScope::TestScope(TestContext& context) : previous_(current_context) {
    current_context = &context;
}

TestScope::~TestScope() { current_context = previous_; }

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
