#pragma once
// The opt-in time limit of each test: unset, tests run as long as they take;
// set, a tool run that would outlast its test's limit is stopped.

#include <chrono>
#include <optional>
#include <string>

#include "platform/error.hpp"

namespace harness {

struct TestTimeout {
    std::chrono::seconds limit;
    std::chrono::steady_clock::time_point deadline;  // when the test started, plus the limit
};

// The variable's value: unset gives no limit; otherwise it must be a positive
// whole number of seconds. The error's message is the whole refusal.
[[nodiscard]] platform::Result<std::optional<std::chrono::seconds>> resolve_test_timeout(
    const std::optional<std::string>& env_value);

// The running test's limit; nothing without one, and outside a test.
std::optional<TestTimeout> current_test_timeout();

}  // namespace harness
