// The golden layer's one place that turns an error value into a test failure.

#include <gtest/gtest.h>

#include "golden/expect.hpp"
#include "support/failure_of.hpp"

namespace golden {
namespace {

using test_support::failure_of;

TEST(ExpectOk, ValueOrTheStandardMessageBeforeTheDiagnostic) {
    const platform::Error error = platform::custom_error(platform::ErrorKind::invalid_data, "bad bytes");
    const std::string expected = "unexpected error: " + error.diagnostic();
    EXPECT_EQ(failure_of([&] { fail_unexpected(error); }), expected);
    EXPECT_EQ(expect_ok(platform::Result<int>(5)), 5);
    EXPECT_EQ(failure_of([&] { (void)expect_ok(platform::Result<int>(error)); }), expected);
    EXPECT_EQ(failure_of([] { (void)expect_ok(platform::Result<int>(7)); }), std::nullopt);
}

}  // namespace
}  // namespace golden
