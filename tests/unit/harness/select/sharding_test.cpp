// Runs over part of the registry for one of several machines, asked for
// through the environment: the shard's variables, the tests each shard lists
// and runs, and the status file that says sharding is understood.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness/cli/variables.hpp"
#include "harness/select/sharding.hpp"
#include "support/case_name.hpp"
#include "support/fake_host.hpp"
#include "whole_run.hpp"

namespace harness_test {
namespace {

using harness::Shard;
using harness::TestEntry;
using whole_run::entry;
using whole_run::five;
using whole_run::ignored;
using whole_run::status_only::run;

using Env = std::map<std::string, std::string>;

// The ignored test stands in the middle, at position 1, so with two shards it falls to the second
// one and shows that ignored tests are counted when shards are cut.
const std::vector<TestEntry> with_ignored{entry("x_passes"), ignored("y_ignored"),
                                          entry("z_passes")};

// Sets both variables, as a valid or out-of-range pair needs; the cases with just one of them set
// go straight to resolve_shard through ResolveCase.
Env shard_env(std::string total, std::string index) {
    return {{harness::total_shards_var.name, std::move(total)},
            {harness::shard_index_var.name, std::move(index)}};
}

// One pair of variable values and its outcome. An empty `refusal` marks the row as accepted, and
// then an empty `shard` means that the run is not sharded at all.
struct ResolveCase {
    std::string name;
    std::optional<std::string> total, index;
    std::optional<Shard> shard;  // when accepted
    std::string refusal;         // when refused
};

class ResolveShard : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveShard, AcceptsAConsistentPairOrRefusesNamingTheValue) {
    const ResolveCase& c = GetParam();
    // Takes the raw values and not the environment, so unset (nullopt) and set to an empty text
    // can be told apart in the table.
    auto shard = harness::resolve_shard(c.total, c.index);
    if (c.refusal.empty()) {
        ASSERT_TRUE(shard) << shard.error().message();
        // Compares against an optional, so the row with neither variable set checks that resolving
        // succeeds and yields no shard.
        EXPECT_EQ(shard.value(), c.shard);
    } else {
        ASSERT_FALSE(shard);
        // The whole message is compared, so the variable's name and the quoted value must both
        // match.
        EXPECT_EQ(shard.error().message(), c.refusal);
    }
}

// Both endings begin with the quote that closes the value, so a row writes the message up to the
// value and appends one of them.
const std::string positive = "\", but it should be a positive integer";
const std::string non_negative = "\", but it should be a non-negative integer";

// Shard is written as index, then total: Shard{2, 3} is the last of three. The total must be at
// least 1 and the index lie from 0 to total - 1. A value counts as a whole, so " 3" and "1st" are
// refused and not read in part, and a total too large for the number type gets the same message as
// one that is no number.
INSTANTIATE_TEST_SUITE_P(
    Table, ResolveShard,
    testing::Values(
        ResolveCase{"neither set", std::nullopt, std::nullopt, std::nullopt, ""},
        ResolveCase{"first of three", "3", "0", Shard{0, 3}, ""},
        ResolveCase{"last of three", "3", "2", Shard{2, 3}, ""},
        ResolveCase{"a single shard", "1", "0", Shard{0, 1}, ""},
        ResolveCase{"total zero", "0", "0", std::nullopt,
                    "TEST_TOTAL_SHARDS is set to \"0" + positive},
        ResolveCase{"total not a number", "three", "0", std::nullopt,
                    "TEST_TOTAL_SHARDS is set to \"three" + positive},
        ResolveCase{"total empty", "", "0", std::nullopt,
                    "TEST_TOTAL_SHARDS is set to \"" + positive},
        ResolveCase{"total negative", "-2", "0", std::nullopt,
                    "TEST_TOTAL_SHARDS is set to \"-2" + positive},
        ResolveCase{"total with a space", " 3", "0", std::nullopt,
                    "TEST_TOTAL_SHARDS is set to \" 3" + positive},
        ResolveCase{"total too large", "99999999999999999999999", "0", std::nullopt,
                    "TEST_TOTAL_SHARDS is set to \"99999999999999999999999" + positive},
        ResolveCase{"index not a number", "3", "1st", std::nullopt,
                    "TEST_SHARD_INDEX is set to \"1st" + non_negative},
        ResolveCase{"index negative", "3", "-1", std::nullopt,
                    "TEST_SHARD_INDEX is set to \"-1" + non_negative},
        ResolveCase{"index equal to total", "3", "3", std::nullopt,
                    "TEST_SHARD_INDEX is set to \"3\", but it should be below "
                    "TEST_TOTAL_SHARDS (3)"},
        ResolveCase{"index above total", "2", "7", std::nullopt,
                    "TEST_SHARD_INDEX is set to \"7\", but it should be below "
                    "TEST_TOTAL_SHARDS (2)"},
        ResolveCase{"index without total", std::nullopt, "1", std::nullopt,
                    "TEST_SHARD_INDEX is set to \"1\", but TEST_TOTAL_SHARDS is not set"},
        ResolveCase{"total without index", "2", std::nullopt, std::nullopt,
                    "TEST_TOTAL_SHARDS is set to \"2\", but TEST_SHARD_INDEX is not set"}),
    test_support::CaseName());

// One sharded --list run. `registry` is a plain pointer, so a row may only point at a registry
// that outlives the test, such as the ones at namespace scope.
struct ListCase {
    std::string name;
    const std::vector<TestEntry>* registry;
    std::vector<std::string> args;
    std::string total, index;
    std::string listed;  // the whole list
};

class ShardList : public testing::TestWithParam<ListCase> {};

// Shards are cut from the selection, after filters and --skip: a test's
// shard follows from its position among the selected tests.
TEST_P(ShardList, ListsTheShardsTestsOfTheSelection) {
    const ListCase& c = GetParam();
    FakeHost host;
    host.environment = shard_env(c.total, c.index);
    // The row's own filters follow --list, so the listing shows the selection after both the
    // filters and the shard have been applied.
    std::vector<std::string> args{"--list"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // A shard without tests is still a success, as the row with more shards than tests shows.
    EXPECT_EQ(run(host, args, *c.registry), 0) << host.err();
    EXPECT_EQ(host.out(), c.listed);
}

// A test belongs to the shard given by its position modulo the total. The five tests have
// positions 0 to 4, so of two shards the first takes 0, 2 and 4 and the second 1 and 3. Filtering
// by "a_" renumbers the rest: a_one is 0, a_two is 1 and a_three is 2, so the second shard gets
// a_two alone. With four shards, index 3 finds no position 3 among those three.
INSTANTIATE_TEST_SUITE_P(
    Table, ShardList,
    testing::Values(
        ListCase{"one shard holds all", &five, {}, "1", "0",
                 "a_one: test\nb_other: test\na_two: test\nc_other: test\na_three: test\n\n"
                 "5 tests, 0 benchmarks\n"},
        ListCase{"round robin, first of two", &five, {}, "2", "0",
                 "a_one: test\na_two: test\na_three: test\n\n3 tests, 0 benchmarks\n"},
        ListCase{"round robin, second of two", &five, {}, "2", "1",
                 "b_other: test\nc_other: test\n\n2 tests, 0 benchmarks\n"},
        ListCase{"filtered, second of two", &five, {"a_"}, "2", "1",
                 "a_two: test\n\n1 test, 0 benchmarks\n"},
        ListCase{"skipped, first of two", &five, {"--skip", "a_one"}, "2", "0",
                 "b_other: test\nc_other: test\n\n2 tests, 0 benchmarks\n"},
        ListCase{"more shards than tests", &five, {"a_"}, "4", "3",
                 "0 tests, 0 benchmarks\n"},
        ListCase{"an ignored test has its place", &with_ignored, {}, "2", "1",
                 "y_ignored: test\n\n1 test, 0 benchmarks\n"}),
    test_support::CaseName());

// The filter "a_" drops two of the five tests, and the shard leaves out two of the three that
// remain, so 4 are reported as filtered out and a_two is the one that runs.
TEST(ShardRun, CountsTheOtherShardsTestsAsFilteredOut) {
    FakeHost host;
    host.environment = shard_env("2", "1");
    EXPECT_EQ(run(host, {"--test-threads", "1", "a_"}, five), 0);
    const std::string out = host.out();
    EXPECT_NE(out.find("\nrunning 1 test\ntest a_two ... ok\n"), std::string::npos) << out;
    EXPECT_NE(out.find("1 passed; 0 failed; 0 ignored; 0 measured; 4 filtered out"),
              std::string::npos)
        << out;
}

TEST(ShardRun, RefusesBadValuesBeforeAnythingRuns) {
    FakeHost host;
    // With three shards the indices are 0 to 2, so index 3 is just past the end.
    host.environment = shard_env("3", "3");
    host.environment[harness::shard_status_var.name] = "/shard/status";
    EXPECT_EQ(run(host, {}, five), 101);
    // Nothing on standard output means that the refusal came before the report's header.
    EXPECT_EQ(host.out(), "");
    EXPECT_EQ(host.err(),
              "error: TEST_SHARD_INDEX is set to \"3\", but it should be below "
              "TEST_TOTAL_SHARDS (3)\n");
    // Refused: the build system must not take the run for one that shards.
    EXPECT_EQ(host.file("/shard/status"), std::nullopt);
}

TEST(ShardStatus, TouchedWheneverNamed) {
    // The second environment names no shard at all: the file is touched because its variable is
    // set, whether or not the run is sharded.
    for (const Env& env : {shard_env("2", "0"), Env{}}) {
        FakeHost host;
        host.environment = env;
        host.environment[harness::shard_status_var.name] = "/shard/status";
        EXPECT_EQ(run(host, {"--test-threads", "1"}, five), 0);
        // The expected value is an optional that holds a text, so a file that was not made, read
        // back as nullopt, fails the check.
        EXPECT_EQ(host.file("/shard/status"), std::optional<std::string>(""));
    }
}

TEST(ShardStatus, AFileThatCannotBeMadeIsRefused) {
    FakeHost host;
    // The shard pair is valid, so the refusal can come only from the status file.
    host.environment = shard_env("2", "0");
    host.environment[harness::shard_status_var.name] = "/shard/status";
    // Makes the fake host refuse to create files; the text must reappear at the end of the error
    // message.
    host.logfile_refusal = "Read-only file system (os error 30)";
    EXPECT_EQ(run(host, {}, five), 101);
    // The file is made before the report starts, so a failure to make it leaves no half-written
    // report behind.
    EXPECT_EQ(host.out(), "");
    EXPECT_EQ(host.err(),
              "error: TEST_SHARD_STATUS_FILE is set to \"/shard/status\", but the file cannot be "
              "written: Read-only file system (os error 30)\n");
}

}  // namespace
}  // namespace harness_test
