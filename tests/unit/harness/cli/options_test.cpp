// The runner's command line: the command lines accepted and what they set,
// and the exact refusal of each one that is not.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/cli/options.hpp"

namespace harness {
namespace {

// Checks parse_options from tables of command lines, each paired with the complete Options it must
// give or the exact message that refuses it. Each row goes through parse, and refusal_of turns the
// outcome into text, so accepted and refused lines can be compared and printed alike. Experimental
// options are parsed both with the switch off and with it on, which shows that the same line moves
// from a refusal to a result. The cases share no state and may run in any order.
platform::Result<Options> parse(std::vector<std::string> args, bool experimental = false) {
    return parse_options(args, experimental);
}

// The refusal's message, or "accepted".
std::string refusal_of(const platform::Result<Options>& outcome) {
    // The error is read only when the outcome holds no value. A line that is wrongly accepted then
    // shows up as "accepted" against the expected message, not as a read of an error that isn't
    // there.
    return outcome ? std::string("accepted") : outcome.error().message();
}

// The expected side is a whole Options, not just the field under test, so a row also fails when an
// option changes a setting it should have left alone.
struct Accepted {
    std::vector<std::string> args;
    Options expected;
};

// Starts from the defaults and lets the row change only what differs, so a new field in Options
// needs no edit here. The parameter is a plain function pointer, which means the lambdas passed in
// cannot capture anything.
Options with(void (*change)(Options&)) {
    Options options;
    change(options);
    return options;
}

// A value may follow as the next argument or after "=". An option that needs a value takes the
// next argument even if it looks like an option: in "--skip --exact" the text "--exact" becomes a
// skip pattern and exact stays off. After "--" everything is a filter. An explicit --format
// overrides -q, and --bench turns tests off unless --test is given too.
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
        // A refused line has no value to compare, so the test stops here before value() is called.
        // The refusal is printed with the arguments to show why the line was turned down.
        ASSERT_TRUE(outcome) << testing::PrintToString(c.args) << refusal_of(outcome);
        EXPECT_TRUE(outcome.value() == c.expected) << testing::PrintToString(c.args);
    }
}

// Help is accepted even where the same line would otherwise be refused: a bad color, a thread
// count of 0, or an experimental option with the switch off. In "-qh" it is found inside a group
// of short options.
TEST(ParseOptions, HelpWinsOverLaterValueChecks) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"-h"}, {"--help"}, {"-qh"}, {"--color", "pink", "-h"},
          {"--test-threads=0", "--help"}, {"--shuffle", "-h"}}) {
        const auto outcome = parse(args);
        // The outcome is tested first, so value() is reached only for an accepted line; a refusal
        // makes the expectation fail.
        EXPECT_TRUE(outcome && outcome.value().help) << testing::PrintToString(args);
    }
}

// The message is compared whole, so a change of wording in the parser must be made in these rows
// as well.
struct Refused {
    std::vector<std::string> args;
    std::string message;
};

// Besides the wording, the rows fix which complaint wins and which name it uses. A repeated option
// is reported in its second spelling: "-q --quiet" names quiet, "--quiet -q" names q. In "-qx"
// only the unknown letter x is named. When two values are bad, as with 0 threads and the color
// pink, the thread count is reported.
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

// Each row is parsed twice, first with the switch off for the refusal, then with it on for the
// resulting Options. A seed alone also turns shuffling on: "--shuffle-seed 9" sets both shuffle
// and shuffle_seed. The -Z flag changes no field and may be repeated, unlike the options that are
// refused when given twice.
TEST(ParseOptions, ExperimentalOptionsNeedTheSwitch) {
    struct Case {
        std::vector<std::string> args;
        std::string refusal;
        Options enabled;
    };
    // Begins with a space because each row puts its own subject in front, such as "the json
    // format" or "the option `--shuffle`".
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
    // Parses with the switch on, so that the messages below come from checking the values and not
    // from the experimental gate.
    const auto refused = [](std::vector<std::string> args) { return refusal_of(parse(args, true)); };
    EXPECT_EQ(refused({"-Z", "other"}), "unknown -Z flag: other (the only one is unstable-options)");
    EXPECT_EQ(refused({"--shuffle-seed", "x"}),
              "argument for --shuffle-seed must be a number (error: invalid digit found in string)");
    // Past 2^53 - 1 a seed printed in JSON is rounded by readers that hold numbers as doubles.
    EXPECT_EQ(refused({"--shuffle-seed", "9007199254740992"}),
              "argument for --shuffle-seed must be at most 9007199254740991 (2^53 - 1), the largest whole "
              "number every JSON reader keeps exactly");
    // One below the refused seed above, so the two together pin the limit exactly:
    // 9007199254740991 passes and 9007199254740992 does not.
    const auto largest = parse({"--shuffle-seed", "9007199254740991"}, true);
    ASSERT_TRUE(largest) << refusal_of(largest);
    EXPECT_EQ(largest.value().shuffle_seed, std::optional<std::uint64_t>(9007199254740991u));
    EXPECT_EQ(refused({"-Z"}), "Argument to option 'Z' missing");
}

}  // namespace
}  // namespace harness
