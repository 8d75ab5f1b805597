// The built suite's console report, refusals and exit statuses. The runner's
// report is compared with approved baselines in tests/e2e/baselines/, written
// by a suite of fixed samples with the suite's own entry; only what changes
// from run to run is normalised: elapsed times, thread ids, and the folders
// of this checkout. The scenarios' own report is checked against what the
// suite lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "platform/process/process.hpp"
#include "suite_fixture.hpp"
#include "support/approval.hpp"
#include "support/case_name.hpp"
#include "support/scratch.hpp"

namespace {

using namespace suite_fixture;

const fs::path baseline_folder = BASELINE_FOLDER;
const std::string source_file = SOURCE_FILE;  // tests/golden_drel.cpp of this checkout
// A suite of fixed samples with the suite's own entry (runner_suite.cpp).
const fs::path runner_suite = RUNNER_SUITE_PROGRAM;
const std::string samples_file = SAMPLES_FILE;

struct ReportCase {
    const char* name;  // the baseline file's name
    SuiteOptions options;
};

class Report : public testing::TestWithParam<ReportCase> {};

TEST_P(Report, MatchesTheApprovedBaseline) {
    const ReportCase& c = GetParam();
    SuiteOptions options = c.options;
    options.program = runner_suite;
    const SuiteRun run = run_suite(options);
    namespace ts = test_support;
    const std::string actual = ts::normalise(
        ts::transcript(run.status, {{"stdout", run.out}, {"stderr", run.err}}),
        {ts::path_as(runner_suite.string(), "<suite>"), ts::path_as(samples_file, "<samples.cpp>"),
         ts::elapsed_time(), ts::thread_ids()});
    ts::expect_approved(baseline_folder / (std::string(c.name) + ".txt"), actual);
    EXPECT_EQ(run.left_in_temp, std::vector<std::string>{});
}

// The samples: a_passes, b_prints_and_passes, c_fails, d_passes, e_prints_then_fails.
const std::vector<std::string> serial = {"--test-threads", "1"};
const std::vector<std::string> one_failure = {"--skip", "e_", "--test-threads", "1"};

std::vector<std::string> serial_with(std::vector<std::string> args) {
    args.insert(args.end(), serial.begin(), serial.end());
    return args;
}

std::vector<std::string> one_failure_with(std::vector<std::string> args) {
    args.insert(args.end(), one_failure.begin(), one_failure.end());
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Baselines, Report,
    testing::Values(
        ReportCase{"all_pass_serial", {.args = serial_with({"--skip", "fails"})}},
        ReportCase{"one_failure", {.args = one_failure}},
        ReportCase{"two_failures", {.args = serial}},
        ReportCase{"filter", {.args = serial_with({"passes"})}},
        ReportCase{"filter_matches_nothing", {.args = {"nothing-has-this-name"}}},
        ReportCase{"exact_whole_name", {.args = {"--exact", "c_fails"}}},
        ReportCase{"exact_part_of_a_name", {.args = {"--exact", "fails"}}},
        ReportCase{"skip", {.args = serial_with({"--skip", "fails", "--skip=prints"})}},
        ReportCase{"ignored_only", {.args = {"--ignored"}}},
        ReportCase{"list", {.args = {"--list"}}},
        ReportCase{"list_filtered", {.args = {"--list", "passes"}}},
        ReportCase{"list_one", {.args = {"--list", "--exact", "d_passes"}}},
        ReportCase{"list_nothing", {.args = {"--list", "nothing-has-this-name"}}},
        ReportCase{"show_output", {.args = one_failure_with({"--show-output"})}},
        ReportCase{"no_capture", {.args = serial_with({"--no-capture"})}},
        ReportCase{"no_capture_variable", {.args = one_failure, .env = {{"GOLDEN_NOCAPTURE", "1"}}}},
        ReportCase{"colour_always", {.args = one_failure_with({"--color", "always"})}},
        ReportCase{"thread_count_variable", {.args = {"d_passes"}, .env = {{"GOLDEN_TEST_THREADS", "1"}}}},
        ReportCase{"thread_count_variable_refused", {.env = {{"GOLDEN_TEST_THREADS", "0"}}}},
        ReportCase{"refused_test_threads_0", {.args = {"--test-threads", "0"}}},
        ReportCase{"refused_test_threads_text", {.args = {"--test-threads", "x"}}},
        ReportCase{"refused_test_threads_empty", {.args = {"--test-threads="}}},
        ReportCase{"refused_test_threads_huge", {.args = {"--test-threads", "99999999999999999999"}}},
        ReportCase{"refused_color", {.args = {"--color", "blue"}}},
        ReportCase{"refused_format", {.args = {"--format", "xml"}}},
        ReportCase{"refused_ignored_and_include_ignored", {.args = {"--ignored", "--include-ignored"}}},
        ReportCase{"refused_unknown_option", {.args = {"--frobnicate"}}},
        ReportCase{"refused_missing_argument", {.args = {"--skip"}}},
        ReportCase{"refused_repeated_option", {.args = {"--list", "--list"}}},
        ReportCase{"refused_argument_to_flag", {.args = {"--exact=yes"}}},
        ReportCase{"refused_experimental", {.args = {"--format", "json"}}},
        ReportCase{"help", {.args = {"--help"}}}),
    test_support::CaseName());

// The scenarios against a conforming tool, as many as the suite lists: in
// a serial run each verdict in registry order, in a parallel one each once,
// and the summary counts them all.
TEST(Report, EveryScenarioPassesSeriallyAndInParallel) {
    ASSERT_FALSE(test_names.empty()) << "the fixture suite lists no tests";
    const std::string count = std::to_string(test_names.size());
    for (const char* threads : {"1", "4"}) {
        const SuiteRun run = run_suite({.env = {{"GOLDEN_TEST_THREADS", threads}}});
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out.rfind("\nrunning " + count + (test_names.size() == 1 ? " test\n" : " tests\n"), 0), 0u)
            << run.out;
        std::size_t at = 0;
        for (const auto& name : test_names) {
            const std::string verdict = "\ntest " + name + " ... ok\n";
            const std::size_t found = std::string_view(threads) == "1" ? run.out.find(verdict, at) : run.out.find(verdict);
            EXPECT_NE(found, std::string::npos) << name << " with " << threads << " threads in:\n" << run.out;
            if (found != std::string::npos) at = found + 1;
        }
        EXPECT_TRUE(std::regex_search(
            run.out, std::regex("\n\ntest result: ok\\. " + count + " passed; 0 failed; 0 ignored; 0 measured; "
                                "0 filtered out; finished in [0-9]+\\.[0-9]{2}s\n\n$")))
            << run.out;
        EXPECT_EQ(run.err, "");
    }
}

// The line of `needle` in the suite's source, counted from 1; 0 when absent.
unsigned line_of(const std::string& needle) {
    const std::string source = test_support::content(source_file);
    const std::size_t at = source.find(needle);
    if (at == std::string::npos) return 0;
    return 1 + static_cast<unsigned>(std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// A failed check of a scenario is placed at its own line of the suite's
// source, not inside the fixtures it calls.
TEST(Report, AFailedCheckNamesItsLineInTheSuitesSource) {
    const unsigned line = line_of("check_exit_code(run, \"setup\");");
    ASSERT_GT(line, 0u);
    const SuiteRun run = run_suite({.rules = "setup testid\texit=5\n", .args = {"--exact", "golden_setup"}});
    EXPECT_EQ(run.status, 101);
    const std::string position = "failed a check at " + source_file + ":" + std::to_string(line) + ":";
    EXPECT_NE(run.out.find(position), std::string::npos) << position << "\nin:\n" << run.out;
}

TEST(Report, AClosedStandardOutputIsAnErrorNotADeath) {
    // bash closes the suite's standard output before starting it.
    for (const char* args : {"--list", ""}) {
        platform::Command command("bash");
        command.arg("-c").arg("\"$0\" " + std::string(args) + " >&-; echo \"status $?\"").arg(suite_program.string());
        auto result = platform::run_command(command);
        ASSERT_TRUE(result.ok()) << result.error().diagnostic();
        EXPECT_EQ(result.value().stdout_bytes, "status 101\n") << args;
        EXPECT_EQ(result.value().stderr_bytes.text().rfind("error: io error when listing tests: ", 0), 0u)
            << result.value().stderr_bytes.text();
    }
}

}  // namespace
