// The text of one failure report, as a failed test's output shows it.

#include <gtest/gtest.h>

#include <optional>

#include "harness/run/failure_report.hpp"

namespace harness {
namespace {

TEST(FailureReport, Lines) {
    EXPECT_EQ(failure_report("golden_setup", 77, FailurePosition{"tests/x.cpp", 12, 5}, "boom",
                             "", true),
              "\ntest thread golden_setup (77) failed a check at tests/x.cpp:12:5:\nboom\n"
              "hint: set GOLDEN_BACKTRACE=1 to add a call trace to failure reports\n");
    EXPECT_EQ(failure_report("t", 1, std::nullopt, "two\nlines\n", "  0: f\n", false),
              "\ntest thread t (1) stopped on an uncaught exception:\ntwo\nlines\ncall trace:\n"
              "  0: f\n");
}

}  // namespace
}  // namespace harness
