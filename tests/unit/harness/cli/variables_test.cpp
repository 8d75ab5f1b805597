// The readers of the variables: the switch rule, and the rule and refusal of
// each checked kind.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "harness/cli/variables.hpp"

namespace harness {
namespace {

TEST(SwitchVariables, OnForAnyValueButZeroTheEmptyValueIncluded) {
    EXPECT_FALSE(nocapture_var.of(std::optional<std::string>()));
    EXPECT_FALSE(nocapture_var.of(std::optional<std::string>("0")));
    EXPECT_TRUE(nocapture_var.of(std::optional<std::string>("")));
    EXPECT_TRUE(nocapture_var.of(std::optional<std::string>("1")));
    EXPECT_TRUE(nocapture_var.of(std::optional<std::string>("yes")));
    EXPECT_TRUE(nocapture_var.of(std::optional<std::string>("00")));
    // A native value follows the same rule.
    EXPECT_FALSE(nocapture_var.of(std::optional(platform::native_from_utf8("0"))));
    EXPECT_TRUE(nocapture_var.of(std::optional(platform::native_from_utf8("O"))));
}

// Each checked kind: a value at the edge of its rule, one just past it, and
// the refusal in the kind's words, named after the row.
TEST(CheckedVariables, AcceptTheirRuleAndRefuseTheRestInTheirKindsWords) {
    using namespace std::chrono_literals;
    const struct {
        std::string value;
        bool accepted;
    } counts[] = {{"1", true}, {"0", false}, {"+3", true}, {"-1", false}, {"", false}, {" 2", false}};
    for (const auto& c : counts) {
        const auto read = thread_count_var.of(std::optional(c.value));
        EXPECT_EQ(read.ok(), c.accepted) << c.value;
        if (!read) {
            EXPECT_EQ(read.error().message(), "GOLDEN_TEST_THREADS is set to \"" + c.value +
                                                "\", but it should be a positive integer");
        }
    }
    const auto index = shard_index_var.of(std::optional<std::string>("0"));
    ASSERT_TRUE(index);
    EXPECT_EQ(index.value(), std::size_t{0});
    EXPECT_EQ(shard_index_var.of(std::optional<std::string>("x")).error().message(),
              "TEST_SHARD_INDEX is set to \"x\", but it should be a non-negative integer");

    EXPECT_EQ(test_timeout_var.of(std::optional<std::string>("4294967295")).value(), 4294967295s);
    EXPECT_FALSE(test_timeout_var.of(std::optional<std::string>("4294967296")));

    const auto budget = time_budget_vars[0].of(std::optional<std::string>("7,7"));
    ASSERT_TRUE(budget);
    EXPECT_EQ(budget.value(), (WarnCritical{7ms, 7ms}));
    EXPECT_FALSE(time_budget_vars[0].of(std::optional<std::string>("8,7")));

    // Unset is no value and no refusal.
    for (const auto& unset : {thread_count_var.of(std::optional<std::string>()),
                              shard_index_var.of(std::optional<std::string>())}) {
        ASSERT_TRUE(unset);
        EXPECT_FALSE(unset.value().has_value());
    }
}

}  // namespace
}  // namespace harness
