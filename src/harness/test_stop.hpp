#pragma once
// The opt-in stop of each test: unset, tests run as long as they take; set, a
// tool run that would outlast its test's allowance is stopped. (Not the
// --ensure-time judgement, which only looks at a test's time afterwards.)

#include <chrono>
#include <optional>
#include <string>

#include "platform/base/error.hpp"

namespace harness {

struct TestStop {
    std::chrono::seconds after;
    std::chrono::steady_clock::time_point deadline;  // when the test started, plus `after`
};

// The variable's value: unset gives no stop; otherwise it must be a positive
// whole number of seconds. The error's message is the whole refusal.
[[nodiscard]] platform::Result<std::optional<std::chrono::seconds>> resolve_stop_after(
    const std::optional<std::string>& env_value);

// The running test's stop; nothing without one, and outside a test.
std::optional<TestStop> current_test_stop();

}  // namespace harness
