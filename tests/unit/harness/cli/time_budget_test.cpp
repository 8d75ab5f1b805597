// The time budgets of --ensure-time: each kind's from its variable, and how a
// test's time is judged against them.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "harness/cli/time_budget.hpp"

namespace harness {
namespace {

// Covers how the budgets are read and how a duration is judged against one. The first test feeds
// resolve_time_budgets a made-up environment and compares either all six resulting numbers or the
// refusal message. The second hands judge_time durations on and just beside each limit.
TEST(TimeBudgets, EachKindFromItsVariableElseItsDefault) {
    using std::chrono::milliseconds;
    struct Case {
        std::map<std::string, std::string> env;
        // The array holds a warn and critical pair for each kind in milliseconds; a string instead
        // means the row must be refused with that message.
        std::variant<std::array<long, 6>, std::string> expected;  // unit, integration, doc
    };
    // Starts with the quote that closes the value, so a row ends its own text right after the
    // value, as in "is set to \"20,10".
    const std::string should = "\", but it should be WARN,CRITICAL: two positive numbers of "
                               "milliseconds, the first not above the second";
    // Setting one variable leaves the other kinds at their defaults. Equal limits such as 7,7 are
    // allowed, while an empty value is refused and not treated as unset.
    const std::vector<Case> cases = {
        {{}, std::array<long, 6>{50, 100, 500, 1000, 500, 1000}},
        {{{"GOLDEN_TEST_TIME_UNIT", "10,20"}}, std::array<long, 6>{10, 20, 500, 1000, 500, 1000}},
        {{{"GOLDEN_TEST_TIME_INTEGRATION", "7,7"}, {"GOLDEN_TEST_TIME_DOC", "1,90000"}},
         std::array<long, 6>{50, 100, 7, 7, 1, 90000}},
        {{{"GOLDEN_TEST_TIME_DOC", "20,10"}}, "GOLDEN_TEST_TIME_DOC is set to \"20,10" + should},
        {{{"GOLDEN_TEST_TIME_UNIT", "0,10"}}, "GOLDEN_TEST_TIME_UNIT is set to \"0,10" + should},
        {{{"GOLDEN_TEST_TIME_UNIT", "100"}}, "GOLDEN_TEST_TIME_UNIT is set to \"100" + should},
        {{{"GOLDEN_TEST_TIME_UNIT", ""}}, "GOLDEN_TEST_TIME_UNIT is set to \"" + should},
        {{{"GOLDEN_TEST_TIME_INTEGRATION", "1, 2"}},
         "GOLDEN_TEST_TIME_INTEGRATION is set to \"1, 2" + should},
        {{{"GOLDEN_TEST_TIME_INTEGRATION", "1,2,3"}},
         "GOLDEN_TEST_TIME_INTEGRATION is set to \"1,2,3" + should},
        {{{"GOLDEN_TEST_TIME_INTEGRATION", "0.5,1"}},
         "GOLDEN_TEST_TIME_INTEGRATION is set to \"0.5,1" + should},
    };
    for (const auto& c : cases) {
        // The lookup reads the row's map in place of the process environment, so variables set on
        // the machine cannot change the result.
        const auto table = resolve_time_budgets([&](const char* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        });
        const std::string label = testing::PrintToString(c.env);
        if (const auto* expected = std::get_if<std::array<long, 6>>(&c.expected)) {
            ASSERT_TRUE(table) << label << table.error().message();
            std::array<long, 6> got{};
            for (std::size_t i = 0; i < 3; ++i) {
                // Kind i fills slots 2i and 2i + 1, so doc, at i = 2, lands in slots 4 and 5. This
                // relies on test_kinds being ordered like the expected array: unit, integration,
                // doc.
                got[2 * i] = static_cast<long>(table.value().of(test_kinds[i]).warn.count());
                got[2 * i + 1] = static_cast<long>(table.value().of(test_kinds[i]).critical.count());
            }
            EXPECT_EQ(got, *expected) << label;
        } else {
            ASSERT_FALSE(table) << label;
            EXPECT_EQ(table.error().message(), std::get<std::string>(c.expected));
        }
    }
}

// Both limits are inclusive: exactly 500ms passes nothing and exactly 1000ms is still only a
// warning, while one millisecond more moves to the next level.
TEST(TimeBudgets, ALimitIsPassedOnlyByTakingLonger) {
    using namespace std::chrono_literals;
    const TimeBudget limits{500ms, 1000ms};
    struct Case {
        std::chrono::duration<double> took;
        std::optional<BudgetLimit> expected;
    };
    for (const Case& c : {Case{0ms, std::nullopt}, Case{500ms, std::nullopt},
                          Case{501ms, BudgetLimit::warn}, Case{1000ms, BudgetLimit::warn},
                          Case{1001ms, BudgetLimit::critical}}) {
        const auto passed = judge_time(limits, c.took);
        // Presence is compared first, and the details only when both sides have a value, so
        // neither optional is dereferenced while empty.
        EXPECT_EQ(passed.has_value(), c.expected.has_value()) << c.took.count();
        if (passed && c.expected) {
            EXPECT_EQ(passed->kind, *c.expected) << c.took.count();
            EXPECT_EQ(passed->limit, *c.expected == BudgetLimit::warn ? 500ms : 1000ms);
        }
    }
}

}  // namespace
}  // namespace harness
