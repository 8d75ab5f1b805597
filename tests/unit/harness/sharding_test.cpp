// Runs over part of the registry for one of several machines, and the JUnit
// file a build system asks for, through the environment.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness/formats/junit.hpp"
#include "harness/runner.hpp"
#include "harness/sharding.hpp"
#include "support/fake_host.hpp"
#include "samples.hpp"
#include "support/case_name.hpp"

namespace harness_test {
namespace {

using harness::Shard;
using harness::TestEntry;
namespace s = samples;

using Env = std::map<std::string, std::string>;

TestEntry entry(std::string_view name, void (*function)() = s::passes) {
    TestEntry e;
    e.name = name;
    e.function = function;
    return e;
}

TestEntry ignored(std::string_view name) {
    TestEntry e = entry(name);
    e.ignored = true;
    return e;
}

const std::vector<TestEntry> five{entry("a_one"), entry("b_other"), entry("a_two"),
                                  entry("c_other"), entry("a_three")};
const std::vector<TestEntry> with_ignored{entry("x_passes"), ignored("y_ignored"),
                                          entry("z_passes")};
const std::vector<TestEntry> one_failure{entry("alpha"), entry("beta", s::prints_and_passes),
                                         entry("gamma", s::fails_equal_ints)};

// One run on `host`, with a call-trace hint flag of its own so that runs
// compare byte for byte.
int run(FakeHost& host, std::vector<std::string> args, const std::vector<TestEntry>& registry) {
    std::atomic<bool> hint_given{false};
    harness::RunConfig config;
    config.hint_given = &hint_given;
    args.insert(args.begin(), "/opt/pkg/golden_drel");
    return harness::run_tests(args, registry, host, config);
}

Env shard_env(std::string total, std::string index) {
    return {{harness::total_shards_var, std::move(total)},
            {harness::shard_index_var, std::move(index)}};
}

struct ResolveCase {
    std::string name;
    std::optional<std::string> total, index;
    std::optional<Shard> shard;  // when accepted
    std::string refusal;         // when refused
};

class ResolveShard : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveShard, AcceptsAConsistentPairOrRefusesNamingTheValue) {
    const ResolveCase& c = GetParam();
    auto shard = harness::resolve_shard(c.total, c.index);
    if (c.refusal.empty()) {
        ASSERT_TRUE(shard) << shard.error().message;
        EXPECT_EQ(shard.value(), c.shard);
    } else {
        ASSERT_FALSE(shard);
        EXPECT_EQ(shard.error().message, c.refusal);
    }
}

const std::string positive = "\", but it should be a positive integer";
const std::string non_negative = "\", but it should be a non-negative integer";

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
    std::vector<std::string> args{"--list"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(run(host, args, *c.registry), 0) << host.err();
    EXPECT_EQ(host.out(), c.listed);
}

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
    host.environment = shard_env("3", "3");
    host.environment[harness::shard_status_var] = "/shard/status";
    EXPECT_EQ(run(host, {}, five), 101);
    EXPECT_EQ(host.out(), "");
    EXPECT_EQ(host.err(),
              "error: TEST_SHARD_INDEX is set to \"3\", but it should be below "
              "TEST_TOTAL_SHARDS (3)\n");
    // Refused: the build system must not take the run for one that shards.
    EXPECT_EQ(host.file("/shard/status"), std::nullopt);
}

TEST(ShardStatus, TouchedWheneverNamed) {
    for (const Env& env : {shard_env("2", "0"), Env{}}) {
        FakeHost host;
        host.environment = env;
        host.environment[harness::shard_status_var] = "/shard/status";
        EXPECT_EQ(run(host, {"--test-threads", "1"}, five), 0);
        EXPECT_EQ(host.file("/shard/status"), std::optional<std::string>(""));
    }
}

TEST(ShardStatus, AFileThatCannotBeMadeIsRefused) {
    FakeHost host;
    host.environment = shard_env("2", "0");
    host.environment[harness::shard_status_var] = "/shard/status";
    host.logfile_refusal = "Read-only file system (os error 30)";
    EXPECT_EQ(run(host, {}, five), 101);
    EXPECT_EQ(host.out(), "");
    EXPECT_EQ(host.err(),
              "error: TEST_SHARD_STATUS_FILE is set to \"/shard/status\", but the file cannot be "
              "written: Read-only file system (os error 30)\n");
}

constexpr const char* xml_path = "/out/test.xml";

TEST(XmlOutputFile, HoldsTheJunitReportAndTheConsoleIsUnchanged) {
    const std::vector<std::string> serial{"--test-threads", "1"};
    FakeHost plain;
    const int plain_status = run(plain, serial, one_failure);

    FakeHost junit;
    junit.environment["GOLDEN_EXPERIMENTAL"] = "1";
    std::vector<std::string> junit_args = serial;
    junit_args.insert(junit_args.end(), {"--format", "junit"});
    ASSERT_EQ(run(junit, junit_args, one_failure), 101);

    FakeHost both;
    both.environment[harness::xml_output_var] = xml_path;
    EXPECT_EQ(run(both, serial, one_failure), plain_status);
    EXPECT_EQ(both.out(), plain.out());
    EXPECT_EQ(both.err(), plain.err());
    EXPECT_EQ(both.file(xml_path), std::optional<std::string>(junit.out()));
}

TEST(XmlOutputFile, BesidesAnotherFormat) {
    FakeHost host;
    host.environment = {{"GOLDEN_EXPERIMENTAL", "1"}, {harness::xml_output_var, xml_path}};
    EXPECT_EQ(run(host, {"--format", "json"}, five), 0);
    EXPECT_TRUE(host.out().starts_with("{\"type\":\"suite\",\"event\":\"started\"")) << host.out();
    const std::string xml = host.file(xml_path).value_or("");
    EXPECT_TRUE(xml.starts_with("<?xml")) << xml;
    EXPECT_NE(xml.find("tests=\"5\" failures=\"0\""), std::string::npos) << xml;
}

TEST(XmlOutputFile, NotCreatableIsRefusedBeforeAnythingRuns) {
    FakeHost host;
    host.environment[harness::xml_output_var] = xml_path;
    host.logfile_refusal = "No such file or directory (os error 2)";
    EXPECT_EQ(run(host, {}, five), 101);
    EXPECT_EQ(host.out(), "");
    EXPECT_EQ(host.err(),
              "error: XML_OUTPUT_FILE is set to \"/out/test.xml\", but the file cannot be written: "
              "No such file or directory (os error 2)\n");
}

// The file appears only with a whole document: a run that ends without one
// leaves nothing there, and a build system writes its own report instead.
TEST(XmlOutputFile, IsPutInPlaceOnlyWhole) {
    struct Case {
        const char* label;
        void (*set_up)(FakeHost&);
        bool placed;
    };
    const Case cases[] = {
        {"a finished run", [](FakeHost&) {}, true},
        {"the console cannot be written", [](FakeHost& h) { h.stdout_fails_after = 0; }, false},
        {"the file cannot be written",
         [](FakeHost& h) { h.logfile_write_failure = "No space left on device (os error 28)"; }, false},
    };
    for (const Case& c : cases) {
        FakeHost host;
        host.environment[harness::xml_output_var] = xml_path;
        c.set_up(host);
        (void)run(host, {}, five);
        const std::optional<std::string> xml = host.file(xml_path);
        EXPECT_EQ(xml.has_value(), c.placed) << c.label << ": " << xml.value_or("<none>");
        if (c.placed) {
            EXPECT_TRUE(xml->ends_with("</testsuites>\n")) << c.label << ": " << *xml;
        }
    }
}

TEST(XmlOutputFile, AFailedWriteFailsTheRunAfterTheConsoleReport) {
    FakeHost host;
    host.environment[harness::xml_output_var] = xml_path;
    host.logfile_write_failure = "No space left on device (os error 28)";
    EXPECT_EQ(run(host, {}, five), 101);
    EXPECT_NE(host.out().find("test result: ok. 5 passed"), std::string::npos) << host.out();
    EXPECT_EQ(host.err(),
              "error: XML_OUTPUT_FILE is set to \"/out/test.xml\", but the file cannot be written: "
              "No space left on device (os error 28)\n");
}

}  // namespace
}  // namespace harness_test
