// What the report formats share: durations as the report writes them.

#include <gtest/gtest.h>

#include <chrono>

#include "harness/formatter.hpp"

namespace harness {
namespace {

TEST(FormatSeconds, TwoDecimals) {
    using D = std::chrono::duration<double>;
    EXPECT_EQ(format_seconds(D(0)), "0.00s");
    EXPECT_EQ(format_seconds(D(4.0712)), "4.07s");
    EXPECT_EQ(format_seconds(D(0.996)), "1.00s");
    EXPECT_EQ(format_seconds(D(123.4)), "123.40s");
}

}  // namespace
}  // namespace harness
