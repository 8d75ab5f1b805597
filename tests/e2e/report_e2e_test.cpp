// The built suite's console report, refusals and exit statuses, compared with
// approved baselines in tests/e2e/baselines/. Only what changes from run to
// run is normalised: elapsed times, thread ids, and the folders of this
// checkout.

#include <gtest/gtest.h>

#include <regex>

#include "platform/process/process.hpp"
#include "suite_fixture.hpp"
#include "support/approval.hpp"
#include "support/case_name.hpp"

namespace {

using namespace suite_fixture;

const fs::path baseline_folder = BASELINE_FOLDER;
const std::string source_file = SOURCE_FILE;  // tests/golden_drel.cpp of this checkout

struct ReportCase {
    const char* name;  // the baseline file's name
    SuiteOptions options;
};

class Report : public testing::TestWithParam<ReportCase> {};

TEST_P(Report, MatchesTheApprovedBaseline) {
    const ReportCase& c = GetParam();
    const SuiteRun run = run_suite(c.options);
    namespace ts = test_support;
    const std::string actual = ts::normalise(
        ts::transcript(run.status, {{"stdout", run.out}, {"stderr", run.err}}),
        {ts::path_as(suite_program.string(), "<suite>"), ts::path_as(source_file, "<golden_drel.cpp>"),
         ts::elapsed_time(), ts::thread_ids()});
    ts::expect_approved(baseline_folder / (std::string(c.name) + ".txt"), actual);
    EXPECT_EQ(run.left_in_temp, std::vector<std::string>{});
}

const std::string one_failure = "setup testid\texit=5\n";
const std::string two_failures = "setup testid\texit=5\nstop nosuchid\terr=nope\n";
const std::vector<std::string> serial = {"--test-threads", "1"};

std::vector<std::string> serial_with(std::vector<std::string> args) {
    args.insert(args.end(), serial.begin(), serial.end());
    return args;
}

INSTANTIATE_TEST_SUITE_P(
    Baselines, Report,
    testing::Values(
        ReportCase{"all_pass_serial", {.args = serial}},
        ReportCase{"one_failure", {.rules = one_failure, .args = serial}},
        ReportCase{"two_failures", {.rules = two_failures, .args = serial}},
        ReportCase{"filter", {.args = serial_with({"deliver"})}},
        ReportCase{"filter_matches_nothing", {.args = {"nothing-has-this-name"}}},
        ReportCase{"exact_whole_name", {.args = {"--exact", "golden_deliver"}}},
        ReportCase{"exact_part_of_a_name", {.args = {"--exact", "deliver"}}},
        ReportCase{"skip", {.args = serial_with({"--skip", "deliver", "--skip=unknown"})}},
        ReportCase{"ignored_only", {.args = {"--ignored"}}},
        ReportCase{"list", {.args = {"--list"}}},
        ReportCase{"list_filtered", {.args = {"--list", "stop"}}},
        ReportCase{"list_one", {.args = {"--list", "--exact", "golden_setup"}}},
        ReportCase{"list_nothing", {.args = {"--list", "nothing-has-this-name"}}},
        ReportCase{"show_output", {.rules = one_failure, .args = serial_with({"--show-output"})}},
        ReportCase{"no_capture", {.rules = two_failures, .args = serial_with({"--no-capture"})}},
        ReportCase{"no_capture_variable", {.rules = one_failure, .args = serial, .env = {{"GOLDEN_NOCAPTURE", "1"}}}},
        ReportCase{"colour_always", {.rules = one_failure, .args = serial_with({"--color", "always"})}},
        ReportCase{"thread_count_variable", {.args = {"setup"}, .env = {{"GOLDEN_TEST_THREADS", "1"}}}},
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

TEST(Report, ParallelRunOfAllNineEndsWithTheSummary) {
    const SuiteRun run = run_suite({.env = {{"GOLDEN_TEST_THREADS", "4"}}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("\nrunning 9 tests\n", 0), 0u) << run.out;
    for (const auto& name : test_names)
        EXPECT_NE(run.out.find("test " + name + " ... ok\n"), std::string::npos) << name;
    EXPECT_TRUE(std::regex_search(
        run.out, std::regex("\n\ntest result: ok\\. 9 passed; 0 failed; 0 ignored; 0 measured; "
                            "0 filtered out; finished in [0-9]+\\.[0-9]{2}s\n\n$")))
        << run.out;
    EXPECT_EQ(run.err, "");
}

TEST(Report, AClosedStandardOutputIsAnErrorNotADeath) {
    // bash closes the suite's standard output before starting it.
    for (const char* args : {"--list", ""}) {
        platform::Command command("bash");
        command.arg("-c").arg("\"$0\" " + std::string(args) + " >&-; echo \"status $?\"").arg(suite_program.string());
        auto result = platform::run_command(command);
        ASSERT_TRUE(result.ok()) << result.error().diagnostic();
        EXPECT_EQ(result.value().stdout_bytes, "status 101\n") << args;
        EXPECT_EQ(result.value().stderr_bytes.rfind("error: io error when listing tests: ", 0), 0u)
            << result.value().stderr_bytes;
    }
}

}  // namespace
