#pragma once
// The opt-in timeout of each test (GOLDEN_TEST_TIMEOUT): unset, tests run as
// long as they take; set, a tool run that would outlast its test's timeout
// is stopped. (Not the --ensure-time budgets, which only judge a test's time
// afterwards.)

#include <chrono>
#include <optional>

namespace harness {

struct TestTimeout {
    std::chrono::seconds after;
    std::chrono::steady_clock::time_point deadline;  // when the test started, plus `after`
};

// The running test's timeout; nothing without one, and outside a test.
std::optional<TestTimeout> current_test_timeout();

}  // namespace harness
