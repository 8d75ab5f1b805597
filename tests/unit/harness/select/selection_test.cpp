// Which registered tests a run covers: filters, --skip, --exact and the
// ignored tests, from the command line to the selection.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "harness/cli/options.hpp"
#include "harness/select/selection.hpp"
#include "harness/settings.hpp"

namespace harness {
namespace {

// The suite's own registry shape: nine names in byte order.
const std::vector<std::string_view> suite_names = {
    "golden_cleanup_session_empty", "golden_deliver", "golden_deliver_no_target",
    "golden_list_empty", "golden_session_resume_empty", "golden_setup", "golden_stop_all",
    "golden_stop_nonexistent", "golden_unknown_cmd"};

// Builds the entries in the order the names are given, which is the order the selection is
// expected to keep. A name in `ignored` that is absent from `names` has no effect.
std::vector<TestEntry> registry_of(const std::vector<std::string_view>& names,
                                   std::vector<std::string_view> ignored = {}) {
    std::vector<TestEntry> registry;
    for (auto name : names) {
        TestEntry entry;
        entry.name = name;
        entry.ignored = std::find(ignored.begin(), ignored.end(), name) != ignored.end();
        registry.push_back(entry);
    }
    return registry;
}

// One command line and what it selects. In both tables the size of `expected` plus `filtered_out`
// equals the registry size: an ignored test that is merely reported counts as selected, not as
// filtered out.
struct SelectionCase {
    std::vector<std::string> args;
    std::vector<std::string> expected;  // "!name": reported as ignored without running
    std::size_t filtered_out;
};

// Takes the arguments through the parser and the selection and flattens the result to names,
// marking with "!" those that are skipped as ignored. If parsing is refused, it records a failure,
// returns an empty list and leaves `filtered_out` as the caller set it.
std::vector<std::string> selected(const std::vector<std::string>& args,
                                  const std::vector<TestEntry>& registry, std::size_t& filtered_out) {
    // The `true` permits experimental options; without it the --exclude-should-fail rows would be
    // refused by the parser.
    const auto outcome = parse_options(args, true);
    EXPECT_TRUE(outcome) << testing::PrintToString(args);
    if (!outcome) return {};
    const Selection selection = select_tests(selection_criteria(outcome.value(), std::nullopt), registry);
    std::vector<std::string> names;
    for (const auto& t : selection.tests)
        names.push_back((t.skip_as_ignored ? "!" : "") + std::string(t.entry->name));
    filtered_out = selection.filtered_out;
    return names;
}

// Filters add up and skips take away. With the skips "stop", "empty" and "deliver", 2 + 3 + 2
// names drop out, which leaves two of nine. With --exact, the skip "deliver" equals no whole name
// and so removes nothing.
TEST(SelectTests, FiltersOverTheSuitesNames) {
    const auto registry = registry_of(suite_names);
    const std::vector<SelectionCase> cases = {
        {{}, {suite_names.begin(), suite_names.end()}, 0},
        {{"deliver"}, {"golden_deliver", "golden_deliver_no_target"}, 7},
        {{"--exact", "deliver"}, {}, 9},
        {{"--exact", "golden_deliver"}, {"golden_deliver"}, 8},
        {{"--skip", "deliver"},
         {"golden_cleanup_session_empty", "golden_list_empty", "golden_session_resume_empty",
          "golden_setup", "golden_stop_all", "golden_stop_nonexistent", "golden_unknown_cmd"},
         2},
        {{"--skip", "deliver", "--exact"},
         {suite_names.begin(), suite_names.end()}, 0},
        {{"--skip", "stop", "--skip", "empty", "--skip", "deliver"},
         {"golden_setup", "golden_unknown_cmd"}, 7},
        {{"nothing"}, {}, 9},
        {{"Deliver"}, {}, 9},  // case-sensitive
        {{"unknown", "setup"}, {"golden_setup", "golden_unknown_cmd"}, 7},  // registry order kept
        {{"stop", "--skip", "all"}, {"golden_stop_nonexistent"}, 8},
        {{"--ignored"}, {}, 9},
        {{"--bench"}, {}, 9},
        {{"--exclude-should-fail"}, {suite_names.begin(), suite_names.end()}, 0},
    };
    for (const auto& c : cases) {
        // No row expects 99, so a count that was not written shows up as a mismatch.
        std::size_t filtered_out = 99;
        EXPECT_EQ(selected(c.args, registry, filtered_out), c.expected) << testing::PrintToString(c.args);
        EXPECT_EQ(filtered_out, c.filtered_out) << testing::PrintToString(c.args);
    }
}

TEST(SelectTests, IgnoredEntries) {
    auto registry = registry_of({"a", "b_slow", "c"}, {"b_slow"});
    // Marks "c" so that --exclude-should-fail has one test to drop; the rows without that option
    // still list it.
    registry[2].should_fail = true;
    const std::vector<SelectionCase> cases = {
        {{}, {"a", "!b_slow", "c"}, 0},
        {{"--ignored"}, {"b_slow"}, 2},
        {{"--include-ignored"}, {"a", "b_slow", "c"}, 0},
        {{"--include-ignored", "--skip", "slow"}, {"a", "c"}, 1},
        {{"--exclude-should-fail"}, {"a", "!b_slow"}, 1},
    };
    for (const auto& c : cases) {
        std::size_t filtered_out = 99;
        EXPECT_EQ(selected(c.args, registry, filtered_out), c.expected) << testing::PrintToString(c.args);
        EXPECT_EQ(filtered_out, c.filtered_out) << testing::PrintToString(c.args);
    }
}

}  // namespace
}  // namespace harness
