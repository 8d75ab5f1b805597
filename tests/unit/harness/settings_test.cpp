// Every setting of a run from the command line and the environment: one
// table of cases, each ending in the settings or in the exact refusal; the
// rules of the thread count, capture and colour; and whole runs that show
// what each setting changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "harness/cli/options.hpp"
#include "harness/cli/variables.hpp"
#include "harness/settings.hpp"
#include "samples.hpp"
#include "support/case_name.hpp"
#include "support/fake_host.hpp"
#include "whole_run.hpp"

namespace harness {
namespace {

using Env = std::map<std::string, std::string>;
using namespace std::chrono_literals;

struct Around {
    Env env;
    unsigned processors = 4;
    bool console = false;
};

Surroundings surroundings(const Around& around) {
    return {[env = around.env](const char* name) -> std::optional<std::string> {
                const auto it = env.find(name);
                if (it == env.end()) return std::nullopt;
                return it->second;
            },
            around.processors, around.console};
}

// The settings of a plain run on four processors, with one change.
Settings with(const std::function<void(Settings&)>& change) {
    Settings settings;
    settings.thread_count = 4;
    change(settings);
    return settings;
}
const auto unchanged = [](Settings&) {};

struct ResolveCase {
    std::string name;
    std::vector<std::string> args;
    Around around;
    std::optional<Settings> settings;  // when accepted
    std::string refusal;               // when refused
};

class ResolveSettings : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveSettings, GivesTheSettingsOrTheRefusal) {
    const ResolveCase& c = GetParam();
    const Surroundings around = surroundings(c.around);
    const auto options = parse_options(c.args, experimental_allowed(around));
    ASSERT_TRUE(options) << options.error().message();
    const auto settings = resolve_settings(options.value(), around);
    if (c.settings) {
        ASSERT_TRUE(settings) << settings.error().message();
        EXPECT_TRUE(settings.value() == *c.settings);
    } else {
        ASSERT_FALSE(settings);
        EXPECT_EQ(settings.error().message(), c.refusal);
    }
}

const Env experimental{{experimental_var.name, "1"}};
Env experimental_and(Env more) {
    more.insert(experimental.begin(), experimental.end());
    return more;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolveSettings,
    testing::Values(
        ResolveCase{"plain run", {}, {}, with(unchanged), ""},
        ResolveCase{"no processor count", {}, {{}, 0}, with([](Settings& s) { s.thread_count = 1; }), ""},
        // The build system's filter: one more positional filter, after those given.
        ResolveCase{"name filter variable", {}, {{{name_filter_var.name, "golden_setup"}}},
                    with([](Settings& s) { s.selection.filters = {"golden_setup"}; }), ""},
        ResolveCase{"name filter variable after the positional ones", {"a", "--exact", "b"},
                    {{{name_filter_var.name, "c"}}},
                    with([](Settings& s) {
                        s.selection.filters = {"a", "b", "c"};
                        s.selection.exact = true;
                    }),
                    ""},
        ResolveCase{"empty name filter variable", {"a"}, {{{name_filter_var.name, ""}}},
                    with([](Settings& s) { s.selection.filters = {"a"}; }), ""},
        ResolveCase{"skip and ignored", {"--skip", "x", "--include-ignored"}, {},
                    with([](Settings& s) {
                        s.selection.skip = {"x"};
                        s.selection.run_ignored = RunIgnored::yes;
                    }),
                    ""},
        ResolveCase{"thread count variable", {}, {{{thread_count_var.name, "2"}}},
                    with([](Settings& s) { s.thread_count = 2; }), ""},
        ResolveCase{"thread count option over the variable", {"--test-threads", "3"},
                    {{{thread_count_var.name, "junk"}}}, with([](Settings& s) { s.thread_count = 3; }),
                    ""},
        ResolveCase{"test timeout", {}, {{{test_timeout_var.name, "30"}}},
                    with([](Settings& s) { s.test_timeout = 30s; }), ""},
        ResolveCase{"capture off by variable", {}, {{{nocapture_var.name, ""}}, 4, true},
                    with([](Settings& s) { s.capture = false; }), ""},
        ResolveCase{"capture variable zero", {}, {{{nocapture_var.name, "0"}}, 4, true},
                    with([](Settings& s) { s.colour = true; }), ""},
        ResolveCase{"colour never on a console", {"--color", "never"}, {{}, 4, true},
                    with(unchanged), ""},
        ResolveCase{"colour always off a console", {"--color=always", "--no-capture"}, {},
                    with([](Settings& s) {
                        s.colour = true;
                        s.capture = false;
                    }),
                    ""},
        ResolveCase{"terse", {"-q", "--show-output"}, {},
                    with([](Settings& s) {
                        s.format = ReportFormat::terse;
                        s.show_output = true;
                    }),
                    ""},
        // A machine-readable report keeps standard output to itself.
        ResolveCase{"json sends uncaptured output to standard error", {"--format", "json"},
                    {experimental},
                    with([](Settings& s) {
                        s.format = ReportFormat::json;
                        s.uncaptured = OutStream::err;
                    }),
                    ""},
        ResolveCase{"junit too", {"--format", "junit"}, {experimental},
                    with([](Settings& s) {
                        s.format = ReportFormat::junit;
                        s.uncaptured = OutStream::err;
                    }),
                    ""},
        ResolveCase{"backtrace", {}, {{{backtrace_var.name, "yes"}}},
                    with([](Settings& s) { s.backtrace = true; }), ""},
        ResolveCase{"files", {"--logfile", "run.log"},
                    {{{xml_output_var.name, "/out/t.xml"}, {shard_status_var.name, "/out/status"}}},
                    with([](Settings& s) {
                        s.logfile = "run.log";
                        s.xml_output_file = "/out/t.xml";
                        s.shard_status_file = "/out/status";
                    }),
                    ""},
        ResolveCase{"shard", {}, {{{total_shards_var.name, "3"}, {shard_index_var.name, "1"}}},
                    with([](Settings& s) { s.shard = Shard{1, 3}; }), ""},
        ResolveCase{"experimental run options", {"--fail-fast", "--shuffle-seed", "5", "--report-time"},
                    {experimental},
                    with([](Settings& s) {
                        s.fail_fast = true;
                        s.shuffle = true;
                        s.shuffle_seed = 5;
                        s.report_time = true;
                    }),
                    ""},
        ResolveCase{"time budgets with --ensure-time", {"--ensure-time"},
                    {experimental_and({{time_budget_vars[0].name, "10,20"}})},
                    with([](Settings& s) {
                        s.time_budgets = TimeBudgets{{TimeBudget{10ms, 20ms},
                                                      TimeBudget{500ms, 1000ms},
                                                      TimeBudget{500ms, 1000ms}}};
                    }),
                    ""},
        ResolveCase{"time budget variables unread without --ensure-time", {},
                    {{{time_budget_vars[0].name, "fast"}}}, with(unchanged), ""},
        // A list runs nothing: the variables of a run cannot stop it.
        ResolveCase{"list with bad run variables", {"--list", "x"},
                    {{{thread_count_var.name, "two"}, {test_timeout_var.name, "soon"}}},
                    with([](Settings& s) {
                        s.list = true;
                        s.thread_count = 1;
                        s.selection.filters = {"x"};
                    }),
                    ""},
        ResolveCase{"list still refuses a bad shard", {"--list"}, {{{total_shards_var.name, "0"}, {shard_index_var.name, "0"}}},
                    std::nullopt, "TEST_TOTAL_SHARDS is set to \"0\", but it should be a positive integer"},
        ResolveCase{"bad thread count", {}, {{{thread_count_var.name, "0"}}}, std::nullopt,
                    "GOLDEN_TEST_THREADS is set to \"0\", but it should be a positive integer"},
        ResolveCase{"bad timeout", {}, {{{test_timeout_var.name, "1.5"}}}, std::nullopt,
                    "GOLDEN_TEST_TIMEOUT is set to \"1.5\", but it should be a positive whole "
                    "number of seconds"},
        ResolveCase{"bad budget", {"--ensure-time"}, {experimental_and({{time_budget_vars[2].name, "9,1"}})},
                    std::nullopt,
                    "GOLDEN_TEST_TIME_DOC is set to \"9,1\", but it should be WARN,CRITICAL: two "
                    "positive numbers of milliseconds, the first not above the second"},
        // Several bad values: the shard first, then the thread count, the
        // timeout and the budgets.
        ResolveCase{"shard refused before threads", {}, {{{shard_index_var.name, "1"}, {thread_count_var.name, "x"}}},
                    std::nullopt, "TEST_SHARD_INDEX is set to \"1\", but TEST_TOTAL_SHARDS is not set"},
        ResolveCase{"threads refused before the timeout", {}, {{{thread_count_var.name, "x"}, {test_timeout_var.name, "y"}}},
                    std::nullopt, "GOLDEN_TEST_THREADS is set to \"x\", but it should be a positive integer"},
        ResolveCase{"timeout refused before budgets", {"--ensure-time"},
                    {experimental_and({{test_timeout_var.name, "y"}, {time_budget_vars[1].name, "z"}})},
                    std::nullopt,
                    "GOLDEN_TEST_TIMEOUT is set to \"y\", but it should be a positive whole number "
                    "of seconds"}),
    test_support::CaseName());

// The table is the one description of the environment: a variable read
// without a row would be missing from the usage text.
TEST(ResolveSettingsReads, OnlyVariablesOfTheTable) {
    std::set<std::string> table;
    for (const VariableRow& row : runner_variables()) table.insert(row.name);
    for (const auto& args :
         {std::vector<std::string>{}, {"--list"}, {"--ensure-time"}, {"--format", "junit"}}) {
        std::set<std::string> read;
        Surroundings around{[&](const char* name) -> std::optional<std::string> {
                                read.insert(name);
                                return name == std::string(experimental_var.name)
                                           ? std::optional<std::string>("1")
                                           : std::nullopt;
                            },
                            4, false};
        const auto options = parse_options(args, experimental_allowed(around));
        ASSERT_TRUE(options) << testing::PrintToString(args);
        ASSERT_TRUE(resolve_settings(options.value(), around));
        for (const std::string& name : read)
            EXPECT_TRUE(table.count(name)) << name << " " << testing::PrintToString(args);
    }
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
            EXPECT_EQ(result.error().message(), std::get<std::string>(c.expected));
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

}  // namespace
}  // namespace harness

// The settings in whole runs: what each one changes in the report.
namespace harness_test {
namespace {

using harness::TestEntry;
using namespace whole_run;
namespace s = samples;

TEST(RunnerRun, ThreadCountComesFromTheVariableWhenTheOptionIsAbsent) {
    // In serial mode the header line is out before the test runs.
    s::clear_sightings();
    ASSERT_EQ(run({}, recorders, {{"GOLDEN_TEST_THREADS", "1"}}).status, 0);
    for (const auto& sighting : s::sightings())
        EXPECT_TRUE(sighting.stdout_so_far.ends_with(" ... ")) << sighting.stdout_so_far;
}

TEST(RunnerRun, CaptureVariableTurnsCaptureOffUnlessZero) {
    const std::string captured = transcript(run({"--test-threads", "1"}, two_failures));
    const std::string uncaptured =
        transcript(run({"--no-capture", "--test-threads", "1"}, two_failures));
    ASSERT_NE(captured, uncaptured);
    struct Case {
        std::string value;
        const std::string* expected;
    };
    for (const Case& c : {Case{"1", &uncaptured}, Case{"", &uncaptured}, Case{"0", &captured},
                          Case{"yes", &uncaptured}}) {
        EXPECT_EQ(transcript(run({"--test-threads", "1"}, two_failures,
                                 {{"GOLDEN_NOCAPTURE", c.value}})),
                  *c.expected)
            << "GOLDEN_NOCAPTURE=" << c.value;
    }
}

TEST(RunnerRun, AutoColourNeedsCaptureAndAConsole) {
    struct Case {
        bool console;
        std::vector<std::string> args;
        bool coloured;
    };
    for (const Case& c : {Case{true, {}, true}, Case{false, {}, false},
                          Case{true, {"--no-capture"}, false},
                          Case{true, {"--color", "never"}, false},
                          Case{false, {"--color=always"}, true}}) {
        FakeHost host;
        host.stdout_console = c.console;
        auto args = c.args;
        args.push_back("--test-threads=1");
        const RunOutput r = run(host, args, one_failure);
        EXPECT_EQ(r.out.find('\x1b') != std::string::npos, c.coloured)
            << "console " << c.console << " " << testing::PrintToString(c.args);
    }
}

TEST(RunnerRun, ExperimentalOptionsAreRefusedUnlessEnabled) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--format", "json"}, {"--format=junit"}, {"--shuffle"},
          {"--shuffle-seed", "3"}, {"--fail-fast"}, {"--report-time"}, {"-Z", "unstable-options"},
          {"--force-run-in-process"}, {"--exclude-should-fail"}}) {
        for (const char* value : {"", "0"}) {
            std::map<std::string, std::string> env;
            if (*value != '\0') env["GOLDEN_EXPERIMENTAL"] = value;
            const RunOutput refused = run(args, all_pass, env);
            EXPECT_EQ(refused.status, 101) << testing::PrintToString(args);
            EXPECT_TRUE(refused.err.starts_with("error: ")) << refused.err;
            EXPECT_EQ(refused.out, "");
        }
        const RunOutput accepted = run(args, all_pass, experimental);
        EXPECT_EQ(accepted.status, 0) << testing::PrintToString(args) << accepted.err;
    }
}

// One rule for the three switch variables: set to anything but "0" is on.
TEST(RunnerRun, SwitchVariablesFollowOneRule) {
    struct Switch {
        const char* variable;
        std::vector<std::string> args;
        std::function<bool(const RunOutput&)> on;
    };
    const std::vector<Switch> switches = {
        {"GOLDEN_EXPERIMENTAL", {"--fail-fast"}, [](const RunOutput& r) { return r.status == 0; }},
        {"GOLDEN_NOCAPTURE", {},
         [](const RunOutput& r) { return r.out.find("---- gamma stdout ----") == std::string::npos; }},
        {"GOLDEN_BACKTRACE", {},
         [](const RunOutput& r) { return r.out.find("call trace:") != std::string::npos; }},
    };
    const std::vector<std::pair<std::optional<std::string>, bool>> values = {
        {std::nullopt, false}, {"0", false}, {"", true}, {"1", true}, {"yes", true}, {"false", true}};
    for (const auto& sw : switches) {
        for (const auto& [value, on] : values) {
            std::map<std::string, std::string> env;
            if (value) env[sw.variable] = *value;
            auto args = sw.args;
            args.insert(args.end(), {"--test-threads", "1"});
            const RunOutput r = run(args, sw.variable == std::string("GOLDEN_EXPERIMENTAL")
                                              ? all_pass : one_failure, env);
            EXPECT_EQ(sw.on(r), on) << sw.variable << "=" << value.value_or("<unset>") << "\n"
                                    << r.out << r.err;
        }
    }
}

// The suite's own check: made once, before the variables of the run are
// read, by a run that runs tests; a list and the usage text run none.
TEST(RunnerRun, TheSuitesCheckRefusesARunThatRunsTestsAndNothingElse) {
    const struct {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        bool checked;
    } cases[] = {
        {{}, {}, true},
        {{"alpha"}, {{"GOLDEN_TEST_THREADS", "none"}}, true},  // before the thread count's refusal
        {{"--list"}, {}, false},
        {{"--help"}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        FakeHost host;
        host.environment.insert(c.env.begin(), c.env.end());
        int checks = 0;
        harness::RunConfig config;
        config.check_run = [&checks]() -> platform::Status {
            ++checks;
            return platform::custom_error(platform::ErrorKind::invalid_input, "the suite says no");
        };
        s::clear_sightings();
        const RunOutput r = run(host, c.args, recorders, config);
        EXPECT_EQ(checks, c.checked ? 1 : 0);
        if (c.checked) {
            EXPECT_EQ(r.status, 101);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "error: the suite says no\n");
            EXPECT_TRUE(s::sightings().empty());
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
        }
    }
}

}  // namespace
}  // namespace harness_test
