// The built suite against a scriptable fake drel: every way a scenario can
// fail shows its message in the report, and every run gets what it should.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "platform/fs/files.hpp"
#include "platform/fs/temp_dir.hpp"
#include "suite_fixture.hpp"
#include "support/case_name.hpp"
#include "support/scratch.hpp"
#include "support/text.hpp"

namespace {

namespace fs = std::filesystem;
using namespace suite_fixture;

std::string not_found_start(const std::string& context) {
    return context + ": " + platform::os_error(ENOENT, std::filesystem::path()).diagnostic();
}

// Pieces of text a report holds, in this order.
struct Pieces {
    std::vector<std::string> texts;
    Pieces(const char* text) : texts{text} {}
    Pieces(std::string text) : texts{std::move(text)} {}
    Pieces(std::initializer_list<std::string> each) : texts(each) {}
};

// Where each piece stands after the one before it; npos for the first missing.
std::size_t find_in_order(const std::string& text, const Pieces& pieces) {
    std::size_t at = 0;
    for (const auto& piece : pieces.texts) {
        at = text.find(piece, at);
        if (at == std::string::npos) return at;
        at += piece.size();
    }
    return at;
}

std::string joined(const Pieces& pieces) {
    std::string text;
    for (const auto& piece : pieces.texts) text += (text.empty() ? "" : "\n[...]\n") + piece;
    return text;
}

// The hint of a failure over a missing golden file.
std::string update_hint(const std::string& test) {
    return "hint: to write the golden files of " + test +
           " from what drel does now (a new scenario's first run), run GOLDEN_UPDATE=1 " + suite_program.string() +
           " --exact " + test + "\n";
}

struct FailureCase {
    const char* name;
    SuiteOptions options;
    std::map<std::string, Pieces> failures;  // test -> message text in its report
    std::vector<std::string> passes = {};           // tests whose runs the rules change, passing all the same
};

using test_support::fffd;

class ScenarioFailures : public testing::TestWithParam<FailureCase> {};

// Each case runs the tests it names; with none named, every test, which must
// then pass.
TEST_P(ScenarioFailures, ShowTheirMessages) {
    const FailureCase& c = GetParam();
    SuiteOptions options = c.options;
    std::vector<std::string> judged = c.passes;
    for (const auto& [name, _] : c.failures) judged.push_back(name);
    if (judged.empty()) {
        judged = test_names;
        ASSERT_FALSE(judged.empty()) << "the fixture suite lists no tests";
    } else {
        options.args.push_back("--exact");
        options.args.insert(options.args.end(), judged.begin(), judged.end());
    }
    const SuiteRun run = run_suite(options);
    EXPECT_EQ(run.status, c.failures.empty() ? 0 : 101) << run.out << run.err;
    for (const auto& name : judged) {
        const bool fails = c.failures.count(name) > 0;
        EXPECT_NE(run.out.find("test " + name + " ... " + (fails ? "FAILED" : "ok") + "\n"), std::string::npos)
            << name << " in:\n" << run.out;
    }
    for (const auto& [name, message] : c.failures)
        EXPECT_NE(find_in_order(run.out, message), std::string::npos)
            << name << " should report:\n" << joined(message) << "\nin:\n" << run.out;
    EXPECT_EQ(run.left_in_temp, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScenarioFailures,
    testing::Values(
        FailureCase{"conforming tool", {}, {}},
        FailureCase{"exit code differs",
                    {.rules = "setup testid\texit=5\n"},
                    {{"golden_setup",
                      {"exit code mismatch for setup\n  actual: 5\nexpected: 0\n"
                       "golden file: tests/golden/drel/setup.exitcode\ncommand of the run:\nHOME='",
                       "'" + default_tool + "' 'setup' 'testid'\nits standard error (1 line):\n| READY:testid\n"}}}},
        FailureCase{"exit code differs: the end of a long standard error, escaped",
                    {.rules = "session-resume\texit=4\terr=one\\ntwo\\n3\\n4\\n5\\n6\\n7\\n8\\n9\\n10\\ntab\\there\\n\\nbad \\xff cr\\r\\nlast\\n\n"},
                    {{"golden_session_resume_empty",
                      {"exit code mismatch for session_resume_empty\n  actual: 4\nexpected: 0\n"
                       "golden file: tests/golden/drel/session_resume_empty.exitcode\ncommand of the run:\n",
                       "'session-resume'\nits standard error (the last 10 of 14 lines):\n| 5\n| 6\n| 7\n| 8\n| 9\n"
                       "| 10\n| tab\\there\n|\n| bad \\xFF cr\\r\n| last\n"}}}},
        FailureCase{"exit code checked before the token",
                    {.rules = "stop nosuchid\texit=3\n"},
                    {{"golden_stop_nonexistent", "exit code mismatch for stop_nonexistent\n  actual: 3\nexpected: 0\n"}}},
        FailureCase{"golden exit code differs",
                    {.golden = {{"session_resume_empty.exitcode", "3"}}},
                    {{"golden_session_resume_empty",
                      "exit code mismatch for session_resume_empty\n  actual: 0\nexpected: 3\n"}}},
        FailureCase{"death by signal has exit code -1",
                    {.rules = "stop --all\tabort=1\n"},
                    {{"golden_stop_all", {"exit code mismatch for stop_all\n  actual: -1\nexpected: 0\n",
                                          "'stop' '--all'\nits standard error (1 line):\n| STOPPED:--all\n"}}}},
        FailureCase{"exit code differs after an earlier run, which is not the one named",
                    {.rules = "deliver recvr senderid\texit=6\terr=\n"},
                    {{"golden_deliver", {"exit code mismatch for deliver\n  actual: 6\nexpected: 0\n"
                                         "golden file: tests/golden/drel/deliver.exitcode\ncommand of the run:\n",
                                         "'bash' '-c' 'echo '\\''hello world'\\'' | ",
                                         " deliver recvr senderid'\nits standard error: (empty)\n"}}}},
        FailureCase{"token missing",
                    {.rules = "stop nosuchid\terr=stopped:nosuchid\\n\n"},
                    {{"golden_stop_nonexistent",
                      "stop_nonexistent stderr should contain 'STOPPED:nosuchid', got: stopped:nosuchid\n"}}},
        FailureCase{"token in other letter case, and no clean-up after it",
                    {.rules = "deliver recvr senderid\terr=sent:recvr\n"},
                    {{"golden_deliver", "deliver stderr should contain 'SENT:recvr', got: sent:recvr\n"}}},
        FailureCase{"token amid invalid UTF-8 is found",
                    {.rules = "setup testid\terr=\\xffnoise READY:testid more\\xc3\n"},
                    {},
                    {"golden_setup"}},
        FailureCase{"invalid UTF-8 shown replaced",
                    {.rules = "deliver nosuchid fromid\terr=\\xfe NO-PERCH\\xe2\\x82\n"},
                    {{"golden_deliver_no_target", "deliver_no_target stderr should contain 'NO_PERCH:nosuchid', got: " +
                                                      fffd + " NO-PERCH" + fffd + "\n"}}},
        FailureCase{"Usage: but not foobar",
                    {.rules = "foobar\terr=Usage: drel\n"},
                    {{"golden_unknown_cmd", "unknown_cmd stderr should mention 'foobar', got: Usage: drel\n"}}},
        FailureCase{"foobar but no Usage:",
                    {.rules = "foobar\terr=what is foobar\n"},
                    {{"golden_unknown_cmd", "unknown_cmd stderr should contain 'Usage:', got: what is foobar\n"}}},
        FailureCase{"hint missing after a matching listing",
                    {.rules = "list\terr=nothing here\n"},
                    {{"golden_list_empty", "list_empty stderr should contain the LIST-05 hint, got: nothing here\n"}}},
        FailureCase{"listing differs only in line ends, hint not searched",
                    {.rules = "list\tout=no listeners\\r\\n\terr=\n"},
                    {{"golden_list_empty", {"  actual: " + byte_list("no listeners\r\n") +
                                                "\nexpected: " + byte_list("no listeners\n") + "\n",
                                            "\n+no listeners\\r\ngolden file: tests/golden/drel/list_empty.stdout\n"}}}},
        FailureCase{"marker missing",
                    {.rules = "setup testid\tmarker=0\n"},
                    {{"golden_setup",
                      {"assertion failed: platform::path_exists(home.path() / \".vusk/qorm/testid/ready\")\nno ",
                       "/.vusk/qorm/testid/ready; the sandbox home held:\n  .claude/\n  .claude/settings.json\n"}}}},
        FailureCase{"setup before deliver is not judged; a failing clean-up is ignored",
                    {.rules = "setup recvr\texit=7\nstop recvr\texit=9\tabort=1\n"},
                    {},
                    {"golden_deliver"}},
        FailureCase{"megabytes on both streams",
                    {.rules = "session-resume\tflood=4000000\ncleanup-session\tflood=3000000\n"},
                    {},
                    {"golden_session_resume_empty", "golden_cleanup_session_empty"}},
        FailureCase{"a descendant holding the streams is waited for",
                    {.rules = "stop nosuchid\terr=\tlinger=300\tlate=STOPPED:nosuchid\n"},
                    {},
                    {"golden_stop_nonexistent"}},
        FailureCase{"golden file missing",
                    {.golden = {{"setup.exitcode", std::nullopt}}},
                    {{"golden_setup", "Failed to read " + (golden_folder / "setup.exitcode").string() + ": " +
                                          platform::os_error(ENOENT).display() + "\n" + update_hint("golden_setup")}}},
        FailureCase{"golden file not UTF-8",
                    {.golden = {{"stop_all.exitcode", std::string("\xFF\xFE" "0\0", 4)}}},
                    {{"golden_stop_all", "Failed to read " + (golden_folder / "stop_all.exitcode").string() +
                                             ": stream did not contain valid UTF-8\n"}}},
        FailureCase{"golden file malformed",
                    {.golden = {{"list_empty.exitcode", "0x0"}, {"unknown_cmd.exitcode", " \n"}}},
                    {{"golden_list_empty", "unexpected error: ParseIntError { kind: invalid digit }\n"},
                     {"golden_unknown_cmd", "unexpected error: ParseIntError { kind: empty text }\n"}}},
        FailureCase{"golden listing missing",
                    {.golden = {{"list_empty.stdout", std::nullopt}}},
                    {{"golden_list_empty", "Failed to read " + (golden_folder / "list_empty.stdout").string() + ": " +
                                               platform::os_error(ENOENT).display() + "\n" +
                                               update_hint("golden_list_empty")}}},
        FailureCase{"DREL_BINARY empty: direct runs cannot start, pipelines still run",
                    {.drel_binary = ""},
                    {{"golden_setup", not_found_start("failed to run drel.sh setup testid")},
                     {"golden_deliver", not_found_start("setup recvr failed")},
                     {"golden_stop_all", not_found_start("failed to run drel.sh stop --all")},
                     {"golden_list_empty", not_found_start("failed to run drel.sh list")},
                     {"golden_unknown_cmd", not_found_start("failed to run drel.sh foobar")},
                     {"golden_stop_nonexistent", not_found_start("failed to run drel.sh stop nosuchid")},
                     {"golden_session_resume_empty", not_found_start("failed to run drel.sh session-resume")},
                     {"golden_cleanup_session_empty", not_found_start("failed to run drel.sh cleanup-session")}},
                    {"golden_deliver_no_target"}}),
    test_support::CaseName());

std::string settings_for(const std::string& tool) {
    return "{\"env\":{\"DREL\":\"" + tool + "\",\"LIVE\":\"" + tool + " live\"},\"hooks\":{}}";
}

TEST(ScenarioRuns, EachRunGetsItsArgumentsEnvironmentAndInput) {
    // The tests whose runs the table holds, every run of them once.
    const std::vector<std::string> tests = {
        "golden_setup",          "golden_deliver",          "golden_stop_all",
        "golden_list_empty",     "golden_unknown_cmd",      "golden_stop_nonexistent",
        "golden_deliver_no_target", "golden_session_resume_empty", "golden_cleanup_session_empty"};
    SuiteOptions options{.args = {"--exact"}};
    options.args.insert(options.args.end(), tests.begin(), tests.end());
    const SuiteRun run = run_suite(options);
    ASSERT_EQ(run.status, 0) << run.out;
    const struct {
        std::string args;
        std::string stdin_text;
    } expected_runs[] = {
        {"setup testid", ""},       {"setup recvr", ""},     {"deliver recvr senderid", "hello world\\n"},
        {"stop recvr", ""},         {"stop --all", ""},      {"list", ""},
        {"foobar", ""},             {"stop nosuchid", ""},   {"deliver nosuchid fromid", "msg\\n"},
        {"session-resume", ""},     {"cleanup-session", ""},
    };
    ASSERT_EQ(run.calls.size(), std::size(expected_runs));
    std::set<std::string> homes;
    for (const auto& e : expected_runs) {
        const auto calls = run.calls_with_args(e.args);
        ASSERT_EQ(calls.size(), 1u) << e.args;
        const Call& call = calls[0];
        EXPECT_EQ(call.at("stdin"), e.stdin_text) << e.args;
        EXPECT_EQ(call.at("USERPROFILE"), call.at("HOME")) << e.args;
        EXPECT_EQ(call.at("VUSK_HOME"), call.at("HOME") + "/.vusk") << e.args;
        EXPECT_EQ(call.at("DREL"), default_tool) << e.args;
        EXPECT_EQ(call.at("LIVE"), default_tool + " live") << e.args;
        EXPECT_EQ(call.at("settings"), settings_for(default_tool)) << e.args;
        homes.insert(call.at("HOME"));
    }
    // A fresh home per test; the three runs of golden_deliver share one.
    EXPECT_EQ(homes.size(), tests.size());
    EXPECT_EQ(run.calls_with_args("setup testid")[0].at("sandbox"), ".claude .claude/settings.json");
    EXPECT_EQ(run.calls_with_args("deliver recvr senderid")[0].at("HOME"),
              run.calls_with_args("setup recvr")[0].at("HOME"));
}

TEST(ScenarioRuns, DrelBinaryChangesTheDirectRunsOnly) {
    const platform::TempDir other_dir = test_support::scratch_dir();
    const fs::path other = other_dir.path() / "other-drel.exe";
    fs::copy_file(FAKE_DREL, other);
    const SuiteRun run = run_suite({.drel_binary = other.string()});
    ASSERT_EQ(run.status, 0) << run.out;
    std::size_t pipelines = 0;
    for (const auto& call : run.calls) {
        // A pipeline run is the one bash started, whatever its arguments.
        const bool pipeline = call.at("parent") == "bash";
        pipelines += pipeline;
        EXPECT_EQ(call.at("DREL"), pipeline ? default_tool : other.string()) << call.at("args");
        EXPECT_EQ(call.at("settings"), settings_for(default_tool)) << call.at("args");
    }
    EXPECT_GT(pipelines, 0u) << "no run was started by bash";
}

TEST(ScenarioRuns, FailedCheckMakesNoCleanUpRunAndPassedOneDoes) {
    const std::vector<std::string> deliver = {"--exact", "golden_deliver"};
    EXPECT_EQ(run_suite({.args = deliver}).calls_with_args("stop recvr").size(), 1u);
    const SuiteRun failed = run_suite({.rules = "deliver recvr senderid\texit=4\n", .args = deliver});
    EXPECT_EQ(failed.status, 101);
    EXPECT_EQ(failed.calls_with_args("stop recvr").size(), 0u);
}

TEST(ScenarioRuns, MissingGoldenFileIsReportedAfterTheJudgedRun) {
    const SuiteRun run = run_suite({.golden = {{"stop_nonexistent.exitcode", std::nullopt}},
                                    .args = {"--exact", "golden_stop_nonexistent"}});
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.calls_with_args("stop nosuchid").size(), 1u);
}

}  // namespace
