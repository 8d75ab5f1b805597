// The golden layer's one place that turns an error value into a test failure.

#include <gtest/gtest.h>

#include <functional>

#include "golden/expect.hpp"
#include "harness/failure.hpp"

namespace golden {
namespace {

std::string failure_message(const std::function<void()>& step) {
    try {
        step();
    } catch (const harness::AssertionFailure& failure) {
        return failure.message();
    }
    ADD_FAILURE() << "the step did not fail";
    return {};
}

TEST(ExpectOk, ValueOrTheStandardMessageBeforeTheDiagnostic) {
    const platform::Error error = platform::custom_error(platform::ErrorKind::invalid_data, "bad bytes");
    const std::string expected = "unexpected error: " + error.diagnostic();
    EXPECT_EQ(failure_message([&] { fail_unexpected(error); }), expected);
    EXPECT_EQ(expect_ok(platform::Result<int>(5)), 5);
    EXPECT_EQ(failure_message([&] { (void)expect_ok(platform::Result<int>(error)); }), expected);
}

}  // namespace
}  // namespace golden
