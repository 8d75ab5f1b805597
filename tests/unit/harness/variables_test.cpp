// The one rule of the switch variables.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "harness/variables.hpp"

namespace harness {
namespace {

TEST(SwitchVariables, OnForAnyValueButZeroTheEmptyValueIncluded) {
    EXPECT_FALSE(switch_on(std::nullopt));
    EXPECT_FALSE(switch_on(std::string("0")));
    EXPECT_TRUE(switch_on(std::string()));
    EXPECT_TRUE(switch_on(std::string("1")));
    EXPECT_TRUE(switch_on(std::string("yes")));
    EXPECT_TRUE(switch_on(std::string("00")));
}

}  // namespace
}  // namespace harness
