/*
 * Looks up the calling thread's test and hands out a copy of its timeout.
 */
#include "harness/run/test_timeout.hpp"

#include "harness/run/test_context.hpp"

namespace harness {

std::optional<TestTimeout> current_test_timeout() {
    const TestContext* context = current_test();
    if (context == nullptr) return std::nullopt;
    return context->timeout;
}

}  // namespace harness
