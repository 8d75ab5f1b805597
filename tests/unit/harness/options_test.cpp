// The runner's command line, selection and derived settings, as tables.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <variant>

#include "harness/options.hpp"
#include "harness/selection.hpp"
#include "harness/settings.hpp"
#include "harness/test_stop.hpp"
#include "harness/time_budget.hpp"
#include "harness/usage.hpp"

namespace harness {
namespace {

platform::Result<Options> parse(std::vector<std::string> args, bool experimental = false) {
    return parse_options(args, experimental);
}

// The refusal's message, or "accepted".
std::string refusal_of(const platform::Result<Options>& outcome) {
    return outcome ? std::string("accepted") : outcome.error().message;
}

struct Accepted {
    std::vector<std::string> args;
    Options expected;
};

Options with(void (*change)(Options&)) {
    Options options;
    change(options);
    return options;
}

TEST(ParseOptions, AcceptedCommandLines) {
    const std::vector<Accepted> cases = {
        {{}, Options{}},
        {{"deliver"}, with([](Options& o) { o.filters = {"deliver"}; })},
        {{"a", "--exact", "b"}, with([](Options& o) { o.filters = {"a", "b"}; o.exact = true; })},
        {{"--skip", "x", "--skip=y", "--skip", "--exact"},
         with([](Options& o) { o.skip = {"x", "y", "--exact"}; })},
        {{"--test-threads", "4"}, with([](Options& o) { o.test_threads = 4; })},
        {{"--test-threads=16"}, with([](Options& o) { o.test_threads = 16; })},
        {{"--list", "--nocapture"}, with([](Options& o) { o.list = true; o.no_capture = true; })},
        {{"--no-capture", "--nocapture"}, with([](Options& o) { o.no_capture = true; })},
        {{"--show-output"}, with([](Options& o) { o.show_output = true; })},
        {{"-q"}, with([](Options& o) { o.format = ReportFormat::terse; })},
        {{"--quiet"}, with([](Options& o) { o.format = ReportFormat::terse; })},
        {{"-q", "--format", "pretty"}, Options{}},
        {{"--format=terse"}, with([](Options& o) { o.format = ReportFormat::terse; })},
        {{"--color", "always"}, with([](Options& o) { o.color = ColorChoice::always; })},
        {{"--color=never"}, with([](Options& o) { o.color = ColorChoice::never; })},
        {{"--color", "auto"}, Options{}},
        {{"--ignored"}, with([](Options& o) { o.run_ignored = RunIgnored::only; })},
        {{"--include-ignored"}, with([](Options& o) { o.run_ignored = RunIgnored::yes; })},
        {{"--test"}, Options{}},
        {{"--bench"}, with([](Options& o) { o.run_tests = false; o.run_benches = true; })},
        {{"--test", "--bench"}, with([](Options& o) { o.run_benches = true; })},
        {{"--logfile", "out.log"}, with([](Options& o) { o.logfile = "out.log"; })},
        {{"--logfile="}, with([](Options& o) { o.logfile = ""; })},
        {{"--", "--list", "-q"}, with([](Options& o) { o.filters = {"--list", "-q"}; })},
        {{"-"}, with([](Options& o) { o.filters = {"-"}; })},
        {{"a=b"}, with([](Options& o) { o.filters = {"a=b"}; })},
    };
    for (const auto& c : cases) {
        const auto outcome = parse(c.args);
        ASSERT_TRUE(outcome) << testing::PrintToString(c.args) << refusal_of(outcome);
        EXPECT_TRUE(outcome.value() == c.expected) << testing::PrintToString(c.args);
    }
}

TEST(ParseOptions, HelpWinsOverLaterValueChecks) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"-h"}, {"--help"}, {"-qh"}, {"--color", "pink", "-h"},
          {"--test-threads=0", "--help"}, {"--shuffle", "-h"}}) {
        const auto outcome = parse(args);
        EXPECT_TRUE(outcome && outcome.value().help) << testing::PrintToString(args);
    }
}

struct Refused {
    std::vector<std::string> args;
    std::string message;
};

TEST(ParseOptions, RefusedCommandLines) {
    const std::vector<Refused> cases = {
        {{"--test-threads", "0"}, "argument for --test-threads must not be 0"},
        {{"--test-threads=000"}, "argument for --test-threads must not be 0"},
        {{"--test-threads="},
         "argument for --test-threads must be a number > 0 (error: cannot parse integer from "
         "empty string)"},
        {{"--test-threads", "two"},
         "argument for --test-threads must be a number > 0 (error: invalid digit found in "
         "string)"},
        {{"--test-threads", "-1"},
         "argument for --test-threads must be a number > 0 (error: invalid digit found in "
         "string)"},
        {{"--test-threads", " 4"},
         "argument for --test-threads must be a number > 0 (error: invalid digit found in "
         "string)"},
        {{"--test-threads", "99999999999999999999999"},
         "argument for --test-threads must be a number > 0 (error: number too large to fit in "
         "target type)"},
        {{"--color", "blue"}, "argument for --color must be auto, always, or never (was blue)"},
        {{"--color="}, "argument for --color must be auto, always, or never (was )"},
        {{"--color", "Always"}, "argument for --color must be auto, always, or never (was Always)"},
        {{"--format", "xml"},
         "argument for --format must be pretty, terse, json or junit (was xml)"},
        {{"--ignored", "--include-ignored"},
         "the options --include-ignored and --ignored are mutually exclusive"},
        {{"--include-ignored", "x", "--ignored"},
         "the options --include-ignored and --ignored are mutually exclusive"},
        {{"--frobnicate"}, "Unrecognized option: 'frobnicate'"},
        {{"--frobnicate=3"}, "Unrecognized option: 'frobnicate'"},
        {{"-x"}, "Unrecognized option: 'x'"},
        {{"-qx"}, "Unrecognized option: 'x'"},
        {{"--Exact"}, "Unrecognized option: 'Exact'"},
        {{"--test-threads"}, "Argument to option 'test-threads' missing"},
        {{"--skip"}, "Argument to option 'skip' missing"},
        {{"a", "--logfile"}, "Argument to option 'logfile' missing"},
        {{"--exact", "--exact"}, "Option 'exact' given more than once"},
        {{"--color", "auto", "--color=never"}, "Option 'color' given more than once"},
        {{"-q", "--quiet"}, "Option 'quiet' given more than once"},
        {{"--quiet", "-q"}, "Option 'q' given more than once"},
        {{"--exact=yes"}, "Option 'exact' does not take an argument"},
        {{"--list="}, "Option 'list' does not take an argument"},
        // Parser errors come in command-line order, before any value is judged.
        {{"--color", "pink", "--nope"}, "Unrecognized option: 'nope'"},
        {{"--test-threads", "0", "--color", "pink"}, "argument for --test-threads must not be 0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal_of(parse(c.args)), c.message) << testing::PrintToString(c.args);
    }
}

TEST(ParseOptions, ExperimentalOptionsNeedTheSwitch) {
    struct Case {
        std::vector<std::string> args;
        std::string refusal;
        Options enabled;
    };
    const std::string tail = " is experimental; set GOLDEN_EXPERIMENTAL=1 to enable experimental options";
    const std::vector<Case> cases = {
        {{"--format", "json"}, "the json format" + tail,
         with([](Options& o) { o.format = ReportFormat::json; })},
        {{"--format=junit"}, "the junit format" + tail,
         with([](Options& o) { o.format = ReportFormat::junit; })},
        {{"--fail-fast"}, "the option `--fail-fast`" + tail,
         with([](Options& o) { o.fail_fast = true; })},
        {{"--shuffle"}, "the option `--shuffle`" + tail, with([](Options& o) { o.shuffle = true; })},
        {{"--shuffle-seed", "9"}, "the option `--shuffle-seed`" + tail,
         with([](Options& o) { o.shuffle = true; o.shuffle_seed = 9; })},
        {{"--report-time"}, "the option `--report-time`" + tail,
         with([](Options& o) { o.report_time = true; })},
        {{"--force-run-in-process"}, "the option `--force-run-in-process`" + tail,
         with([](Options& o) { o.force_run_in_process = true; })},
        {{"--exclude-should-fail"}, "the option `--exclude-should-fail`" + tail,
         with([](Options& o) { o.exclude_should_fail = true; })},
        {{"--ensure-time"}, "the option `--ensure-time`" + tail,
         with([](Options& o) { o.ensure_time = true; })},
        {{"-Z", "unstable-options"}, "the option `-Z`" + tail, Options{}},
        {{"-Zunstable-options", "-Z", "unstable-options"}, "the option `-Z`" + tail, Options{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal_of(parse(c.args, false)), c.refusal);
        const auto on = parse(c.args, true);
        ASSERT_TRUE(on) << testing::PrintToString(c.args) << refusal_of(on);
        EXPECT_TRUE(on.value() == c.enabled) << testing::PrintToString(c.args);
    }
    const auto refused = [](std::vector<std::string> args) { return refusal_of(parse(args, true)); };
    EXPECT_EQ(refused({"-Z", "other"}), "unknown -Z flag: other (the only one is unstable-options)");
    EXPECT_EQ(refused({"--shuffle-seed", "x"}),
              "argument for --shuffle-seed must be a number (error: invalid digit found in string)");
    // Past 2^53 - 1 a seed printed in JSON is rounded by readers that hold numbers as doubles.
    EXPECT_EQ(refused({"--shuffle-seed", "9007199254740992"}),
              "argument for --shuffle-seed must be at most 9007199254740991 (2^53 - 1), the largest whole "
              "number every JSON reader keeps exactly");
    const auto largest = parse({"--shuffle-seed", "9007199254740991"}, true);
    ASSERT_TRUE(largest) << refusal_of(largest);
    EXPECT_EQ(largest.value().shuffle_seed, std::optional<std::uint64_t>(9007199254740991u));
    EXPECT_EQ(refused({"-Z"}), "Argument to option 'Z' missing");
}

TEST(SwitchVariables, OnForAnyValueButZeroTheEmptyValueIncluded) {
    EXPECT_FALSE(switch_on(std::nullopt));
    EXPECT_FALSE(switch_on(std::string("0")));
    EXPECT_TRUE(switch_on(std::string()));
    EXPECT_TRUE(switch_on(std::string("1")));
    EXPECT_TRUE(switch_on(std::string("yes")));
    EXPECT_TRUE(switch_on(std::string("00")));
}

// The usage text with its lines joined, so that wrapped phrases can be found.
std::string joined_usage() {
    std::string text;
    bool space = false;
    for (char c : usage_text("golden_drel")) {
        if (c == ' ' || c == '\n') {
            space = true;
            continue;
        }
        if (space && !text.empty()) text += ' ';
        space = false;
        text += c;
    }
    return text;
}

TEST(UsageText, GivesTheOneSwitchRuleForEachSwitchVariable) {
    const std::string text = joined_usage();
    const std::string rule = "set to any value other than \"0\" (an empty value included)";
    for (const char* phrase :
         {"GOLDEN_EXPERIMENTAL is ", "GOLDEN_NOCAPTURE ", "GOLDEN_BACKTRACE "})
        EXPECT_NE(text.find(phrase + rule), std::string::npos) << phrase << "\n" << text;
}

TEST(UsageText, ListsEnsureTimeAmongTheExperimentalOptionsWithItsVariables) {
    const std::string text = usage_text("golden_drel");
    const auto experimental = text.find("Experimental options");
    const auto filters = text.find("\nFilters:");
    const auto ensure = text.find("    --ensure-time");
    ASSERT_NE(experimental, std::string::npos);
    EXPECT_TRUE(ensure > experimental && ensure < filters) << text;
    const std::string joined = joined_usage();
    for (const char* setting : {"GOLDEN_TEST_TIME_UNIT (default 50,100)",
                                "GOLDEN_TEST_TIME_INTEGRATION (default 500,1000)",
                                "GOLDEN_TEST_TIME_DOC (default 500,1000)"})
        EXPECT_NE(joined.find(setting), std::string::npos) << setting;
}

TEST(UsageText, StartsWithTheProgramAndNamesEveryOptionAndVariable) {
    const std::string text = usage_text("C:/pkg/golden_drel.exe");
    EXPECT_TRUE(text.starts_with("Usage: C:/pkg/golden_drel.exe [OPTIONS] [FILTERS...]\n"));
    for (const char* word :
         {"--exact", "--skip", "--list", "--test-threads", "--no-capture", "--show-output", "-q,",
          "--quiet", "--format", "--color", "--ignored", "--include-ignored", "--test ", "--bench",
          "--logfile", "--help", "GOLDEN_TEST_THREADS", "GOLDEN_NOCAPTURE", "GOLDEN_BACKTRACE",
          "GOLDEN_EXPERIMENTAL", "GOLDEN_TEST_TIMEOUT", "--fail-fast", "--shuffle-seed", "--report-time",
          "--exclude-should-fail"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    // The older name stays out of the usage text.
    EXPECT_EQ(text.find("--nocapture"), std::string::npos);
}

TEST(ThreadCount, OptionThenVariableThenProcessorsThenOne) {
    struct Case {
        std::optional<std::size_t> option;
        std::optional<std::string> env;
        unsigned available;
        std::variant<std::size_t, std::string> expected;
    };
    const std::string bad = "\", but it should be a positive integer";
    const std::vector<Case> cases = {
        {3, std::nullopt, 8, std::size_t{3}},
        {1, std::string("junk"), 8, std::size_t{1}},  // the option wins; the variable is not read
        {std::nullopt, std::string("5"), 8, std::size_t{5}},
        {std::nullopt, std::string("1"), 8, std::size_t{1}},
        {std::nullopt, std::nullopt, 8, std::size_t{8}},
        {std::nullopt, std::nullopt, 0, std::size_t{1}},
        {std::nullopt, std::string("0"), 8, "GOLDEN_TEST_THREADS is set to \"0" + bad},
        {std::nullopt, std::string(""), 8, "GOLDEN_TEST_THREADS is set to \"" + bad},
        {std::nullopt, std::string("-2"), 8, "GOLDEN_TEST_THREADS is set to \"-2" + bad},
        {std::nullopt, std::string("4 "), 8, "GOLDEN_TEST_THREADS is set to \"4 " + bad},
        {std::nullopt, std::string("0x10"), 8, "GOLDEN_TEST_THREADS is set to \"0x10" + bad},
        {std::nullopt, std::string("99999999999999999999999"), 8,
         "GOLDEN_TEST_THREADS is set to \"99999999999999999999999" + bad},
    };
    for (const auto& c : cases) {
        const auto result = resolve_thread_count(c.option, c.env, c.available);
        if (std::holds_alternative<std::size_t>(c.expected)) {
            ASSERT_TRUE(result) << c.env.value_or("<unset>");
            EXPECT_EQ(result.value(), std::get<std::size_t>(c.expected));
        } else {
            ASSERT_FALSE(result) << c.env.value_or("<unset>");
            EXPECT_EQ(result.error().message, std::get<std::string>(c.expected));
        }
    }
}

TEST(TimeLimits, EachKindFromItsVariableElseItsDefault) {
    using std::chrono::milliseconds;
    struct Case {
        std::map<std::string, std::string> env;
        std::variant<std::array<long, 6>, std::string> expected;  // unit, integration, doc
    };
    const std::string should = "\", but it should be WARN,CRITICAL: two positive numbers of "
                               "milliseconds, the first not above the second";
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
        const auto table = resolve_time_budgets([&](const char* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        });
        const std::string label = testing::PrintToString(c.env);
        if (const auto* expected = std::get_if<std::array<long, 6>>(&c.expected)) {
            ASSERT_TRUE(table) << label << table.error().message;
            std::array<long, 6> got{};
            for (std::size_t i = 0; i < 3; ++i) {
                got[2 * i] = static_cast<long>(table.value().of(test_kinds[i]).warn.count());
                got[2 * i + 1] = static_cast<long>(table.value().of(test_kinds[i]).critical.count());
            }
            EXPECT_EQ(got, *expected) << label;
        } else {
            ASSERT_FALSE(table) << label;
            EXPECT_EQ(table.error().message, std::get<std::string>(c.expected));
        }
    }
}

TEST(TimeLimits, ALimitIsPassedOnlyByTakingLonger) {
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
        EXPECT_EQ(passed.has_value(), c.expected.has_value()) << c.took.count();
        if (passed && c.expected) {
            EXPECT_EQ(passed->kind, *c.expected) << c.took.count();
            EXPECT_EQ(passed->limit, *c.expected == BudgetLimit::warn ? 500ms : 1000ms);
        }
    }
}

TEST(TestTimeout, UnsetOrAPositiveWholeNumberOfSeconds) {
    const std::string bad = "\", but it should be a positive whole number of seconds";
    const std::vector<std::pair<std::optional<std::string>, std::variant<std::optional<std::chrono::seconds>, std::string>>>
        cases = {
            {std::nullopt, std::optional<std::chrono::seconds>()},
            {"1", std::optional(std::chrono::seconds(1))},
            {"3600", std::optional(std::chrono::seconds(3600))},
            {"4294967295", std::optional(std::chrono::seconds(4294967295))},
            {"0", "GOLDEN_TEST_TIMEOUT is set to \"0" + bad},
            {"", "GOLDEN_TEST_TIMEOUT is set to \"" + bad},
            {"-5", "GOLDEN_TEST_TIMEOUT is set to \"-5" + bad},
            {"1.5", "GOLDEN_TEST_TIMEOUT is set to \"1.5" + bad},
            {"10s", "GOLDEN_TEST_TIMEOUT is set to \"10s" + bad},
            {"4294967296", "GOLDEN_TEST_TIMEOUT is set to \"4294967296" + bad},
        };
    for (const auto& [value, expected] : cases) {
        const auto result = resolve_stop_after(value);
        if (const auto* limit = std::get_if<std::optional<std::chrono::seconds>>(&expected)) {
            ASSERT_TRUE(result) << value.value_or("<unset>");
            EXPECT_EQ(result.value(), *limit);
        } else {
            ASSERT_FALSE(result) << value.value_or("<unset>");
            EXPECT_EQ(result.error().message, std::get<std::string>(expected));
        }
    }
}

TEST(CaptureAndColour, Rules) {
    EXPECT_TRUE(capture_enabled(false, std::nullopt));
    EXPECT_TRUE(capture_enabled(false, std::string("0")));
    EXPECT_FALSE(capture_enabled(false, std::string("1")));
    EXPECT_FALSE(capture_enabled(false, std::string("")));
    EXPECT_FALSE(capture_enabled(true, std::string("0")));

    struct Case {
        ColorChoice choice;
        bool capture, console, expected;
    };
    for (const Case& c : {Case{ColorChoice::auto_detect, true, true, true},
                          Case{ColorChoice::auto_detect, false, true, false},
                          Case{ColorChoice::auto_detect, true, false, false},
                          Case{ColorChoice::always, false, false, true},
                          Case{ColorChoice::never, true, true, false}})
        EXPECT_EQ(colour_enabled(c.choice, c.capture, c.console), c.expected)
            << static_cast<int>(c.choice) << c.capture << c.console;
}

// The suite's own registry shape: nine names in byte order.
const std::vector<std::string_view> suite_names = {
    "golden_cleanup_session_empty", "golden_deliver", "golden_deliver_no_target",
    "golden_list_empty", "golden_session_resume_empty", "golden_setup", "golden_stop_all",
    "golden_stop_nonexistent", "golden_unknown_cmd"};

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

struct SelectionCase {
    std::vector<std::string> args;
    std::vector<std::string> expected;  // "!name": reported as ignored without running
    std::size_t filtered_out;
};

std::vector<std::string> selected(const std::vector<std::string>& args,
                                  const std::vector<TestEntry>& registry, std::size_t& filtered_out) {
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
        std::size_t filtered_out = 99;
        EXPECT_EQ(selected(c.args, registry, filtered_out), c.expected) << testing::PrintToString(c.args);
        EXPECT_EQ(filtered_out, c.filtered_out) << testing::PrintToString(c.args);
    }
}

TEST(SelectTests, IgnoredEntries) {
    auto registry = registry_of({"a", "b_slow", "c"}, {"b_slow"});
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
