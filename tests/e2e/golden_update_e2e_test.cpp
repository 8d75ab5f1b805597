// The built suite updating the fixture's golden files from the fake drel:
// only the files whose content changes are written, each replaced whole; a
// test whose other checks fail writes nothing; an update that would mix two
// tools is refused before any test runs; a run killed during an update
// leaves each file whole.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/fs/files.hpp"
#include "suite_fixture.hpp"
#include "suite_in_background.hpp"
#include "support/case_name.hpp"
#include "support/scratch.hpp"


namespace {

namespace fs = std::filesystem;
using namespace suite_fixture;
using test_support::content;

// What tells a file replaced from a file left alone.
struct Identity {
    ino_t inode = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const Identity&) const = default;
};

Identity identity(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {st.st_ino, std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
}

std::map<std::string, Identity> identities() {
    std::map<std::string, Identity> all;
    for (const auto& [file, _] : conforming_golden()) all[file] = identity(golden_folder / file);
    return all;
}

std::set<std::string> golden_entries() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(golden_folder)) names.insert(e.path().filename().string());
    return names;
}

std::set<std::string> conforming_names() {
    std::set<std::string> names;
    for (const auto& [file, _] : conforming_golden()) names.insert(file);
    return names;
}

TEST(GoldenUpdate, WritesOnlyChangedFilesAndTheNextRunPasses) {
    const PreparedRun prepared = prepare_run({.golden = {{"list_empty.stdout", "old listing\n"},
                                                         {"setup.exitcode", "7\n"},
                                                         {"stop_all.exitcode", " +0 "}},
                                              .env = {update_on}});
    const auto before = identities();
    const SuiteRun run = run_prepared(prepared);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err,
              "updated tests/golden/drel/list_empty.stdout\nupdated tests/golden/drel/setup.exitcode\n");
    EXPECT_EQ(content(golden_folder / "list_empty.stdout"), "no listeners\n");
    EXPECT_EQ(content(golden_folder / "setup.exitcode"), "0\n");
    // The same value in another form is no change.
    EXPECT_EQ(content(golden_folder / "stop_all.exitcode"), " +0 ");
    const auto after = identities();
    for (const auto& [file, was] : before) {
        const bool changed = file == "list_empty.stdout" || file == "setup.exitcode";
        EXPECT_EQ(after.at(file) == was, !changed) << file;
    }
    EXPECT_EQ(golden_entries(), conforming_names());

    // A plain run over the files as the update left them passes.
    std::map<std::string, std::optional<std::string>> updated;
    for (const auto& file : conforming_names()) updated[file] = content(golden_folder / file);
    const SuiteRun next = run_suite({.golden = updated});
    EXPECT_EQ(next.status, 0) << next.out;
    EXPECT_EQ(next.err, "");
}

// A dry run names the files that would change, writes none of them and
// fails; over files that say what the runs give it passes and says nothing.
TEST(GoldenUpdate, CheckNamesTheFilesThatWouldChangeAndWritesNone) {
    const PreparedRun prepared = prepare_run({.golden = {{"list_empty.stdout", "old listing\n"},
                                                         {"setup.exitcode", "7\n"},
                                                         {"stop_all.exitcode", " +0 "}},
                                              .env = {{"GOLDEN_UPDATE", "check"}}});
    const auto before = identities();
    const SuiteRun run = run_prepared(prepared);
    EXPECT_EQ(run.status, 101) << run.out << run.err;
    // Each change's diff (golden file -, run +), then the files.
    EXPECT_EQ(run.err,
              "change of tests/golden/drel/list_empty.stdout (from golden_list_empty):\n"
              "diff (-expected +actual):\n@@ -1,1 +1,1 @@\n-old listing\n+no listeners\n"
              "change of tests/golden/drel/setup.exitcode (from golden_setup):\n"
              "diff (-expected +actual):\n@@ -1,1 +1,1 @@\n-7\n+0\n"
              "would update tests/golden/drel/list_empty.stdout\nwould update tests/golden/drel/setup.exitcode\n"
              "golden files would change; nothing was written (GOLDEN_UPDATE=check); GOLDEN_UPDATE=1 writes them\n");
    EXPECT_EQ(identities(), before);
    EXPECT_EQ(golden_entries(), conforming_names());
    // Every test passed: the run fails for the files alone.
    EXPECT_NE(run.out.find(" 0 failed;"), std::string::npos) << run.out;

    // The same value in another form is no change.
    const SuiteRun again = run_suite({.golden = {{"stop_all.exitcode", " +0 "}}, .env = {{"GOLDEN_UPDATE", "check"}}});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(again.err, "");
}

struct FailedCheckCase {
    const char* name;
    const char* update;
    std::string err;
    bool setup_written;
};

class GoldenUpdateFailedCheck : public testing::TestWithParam<FailedCheckCase> {};

// A test whose token check fails keeps its golden files, and the run names
// it after the files; a passing test's file is written, or named when checking.
TEST_P(GoldenUpdateFailedCheck, KeepsTheTestsFilesAndNamesIt) {
    const FailedCheckCase& c = GetParam();
    const PreparedRun prepared =
        prepare_run({.rules = "list\tout=new listing\\n\terr=no hint here\\n\texit=4\n",
                     .golden = {{"list_empty.stdout", "old listing\n"}, {"setup.exitcode", "9\n"}},
                     .args = {"--exact", "golden_list_empty", "golden_setup"},
                     .env = {{"GOLDEN_UPDATE", c.update}}});
    const auto before = identities();
    const SuiteRun run = run_prepared(prepared);
    EXPECT_EQ(run.status, 101) << run.out << run.err;
    EXPECT_NE(run.out.find("list_empty stderr should contain the LIST-05 hint, got: no hint here\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(content(golden_folder / "list_empty.stdout"), "old listing\n");
    EXPECT_EQ(content(golden_folder / "setup.exitcode"), c.setup_written ? "0\n" : "9\n");
    const auto after = identities();
    EXPECT_EQ(after.at("list_empty.stdout"), before.at("list_empty.stdout"));
    EXPECT_EQ(after.at("list_empty.exitcode"), before.at("list_empty.exitcode"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, GoldenUpdateFailedCheck,
    testing::Values(
        FailedCheckCase{"update", "1",
                        "updated tests/golden/drel/setup.exitcode\n"
                        "not updated: golden_list_empty (a check failed; see its report)\n",
                        true},
        FailedCheckCase{"check", "check",
                        "change of tests/golden/drel/setup.exitcode (from golden_setup):\n"
                        "diff (-expected +actual):\n@@ -1,1 +1,1 @@\n-9\n+0\n"
                        "would update tests/golden/drel/setup.exitcode\n"
                        "not checked: golden_list_empty (a check failed; see its report)\n"
                        "golden files would change; nothing was written (GOLDEN_UPDATE=check); "
                        "GOLDEN_UPDATE=1 writes them\n",
                        false}),
    test_support::CaseName());

struct ToolCase {
    const char* name;
    std::optional<std::string> drel_binary;
    std::vector<std::string> args;
    bool refused;
};

class GoldenUpdateTool : public testing::TestWithParam<ToolCase> {};

TEST_P(GoldenUpdateTool, AnotherToolIsRefusedBeforeAnyTestRuns) {
    const ToolCase& c = GetParam();
    const SuiteRun run = run_suite({.drel_binary = c.drel_binary, .args = c.args, .env = {update_on}});
    if (c.refused) {
        EXPECT_EQ(run.status, 101);
        EXPECT_EQ(run.out, "");
        const std::string refusal = "error: DREL_BINARY is set to \"" + *c.drel_binary +
                                    "\", but GOLDEN_UPDATE is on, and golden files are written only from the "
                                    "package's own drel (" + default_tool +
                                    "), which the pipeline tests always run\n";
        EXPECT_EQ(run.err, refusal);
        EXPECT_TRUE(run.calls.empty());
    } else {
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, GoldenUpdateTool,
    testing::Values(ToolCase{"another tool", "/bin/true", {}, true},
                    ToolCase{"an empty path", "", {}, true},
                    ToolCase{"the default tool by another path",
                             (fixture_root / "target" / "." / "debug" / "drel.exe").string(), {}, false},
                    ToolCase{"another tool while listing", "/bin/true", {"--list"}, false}),
    test_support::CaseName());

// The suite killed the moment the golden file is seen to change leaves it
// whole: as it was, or as the run made it, never a part. The list's output
// is large, so that writing it takes a while.
TEST(GoldenUpdate, RunKilledWhileAFileChangesLeavesItWhole) {
    const std::string old_listing = "old listing\n";
    const std::size_t flood = 32 << 20;
    const std::string new_listing = "no listeners\n" + std::string(flood, 'f');
    const SuiteOptions options{.rules = "list\tflood=" + std::to_string(flood) + "\n",
                               .golden = {{"list_empty.stdout", old_listing}},
                               .args = {"--exact", "golden_list_empty"},
                               .env = {update_on}};
    const fs::path file = golden_folder / "list_empty.stdout";
    for (int round = 0; round < 3; ++round) {
        const PreparedRun prepared = prepare_run(options);
        const pid_t suite = start_in_background(prepared, "/dev/null", "/dev/null");
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool ended = false;
        for (;;) {
            std::error_code ec;
            if (fs::file_size(file, ec) != old_listing.size() || std::chrono::steady_clock::now() > give_up) break;
            if (::waitpid(suite, nullptr, WNOHANG) == suite) {
                ended = true;
                break;
            }
        }
        ::kill(suite, SIGKILL);
        if (!ended) ::waitpid(suite, nullptr, 0);
        const std::string now = content(file);
        EXPECT_TRUE(now == old_listing || now == new_listing) << "round " << round << ": " << now.size() << " bytes";
    }
    // The update itself works: a whole run writes the new listing.
    const SuiteRun whole = run_suite(options);
    EXPECT_EQ(whole.status, 0) << whole.out << whole.err;
    EXPECT_EQ(content(file), new_listing);
    // A run killed between writing the new bytes and putting them in place
    // leaves them beside the file, and nothing else.
    for (const auto& name : golden_entries()) {
        if (conforming_names().count(name)) continue;
        EXPECT_TRUE(name.starts_with(".list_empty.stdout.") && name.ends_with(".new")) << name;
        fs::remove(golden_folder / name);
    }
}


// An output that differs from one run of a test to the next is written
// nowhere, and the run says which; the test's other files stay too, while a
// stable test beside it is written (or named, when checking).
struct UnstableCase {
    const char* name;
    const char* update;
    std::optional<std::string> runs;
    std::string unstable;  // its line, or empty when the runs agree
    std::string stop_all_after;
    std::string setup_after;
};

class GoldenUpdateUnstable : public testing::TestWithParam<UnstableCase> {};

TEST_P(GoldenUpdateUnstable, WritesOnlyWhatEveryRunGave) {
    const UnstableCase& c = GetParam();
    std::vector<std::pair<std::string, std::string>> env{{"GOLDEN_UPDATE", c.update}};
    if (c.runs) env.emplace_back("GOLDEN_UPDATE_RUNS", *c.runs);
    // The second run of stop --all exits 1, the others 0.
    const SuiteRun run = run_suite({.rules = "stop --all\tcalls=2\texit=1\n",
                                    .golden = {{"stop_all.exitcode", "5\n"}, {"setup.exitcode", "7\n"}},
                                    .args = {"--exact", "golden_stop_all", "golden_setup"},
                                    .env = env});
    EXPECT_EQ(content(golden_folder / "stop_all.exitcode"), c.stop_all_after);
    EXPECT_EQ(content(golden_folder / "setup.exitcode"), c.setup_after);
    if (c.unstable.empty()) {
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.err.find("unstable"), std::string::npos) << run.err;
    } else {
        EXPECT_EQ(run.status, 101) << run.out << run.err;
        EXPECT_NE(run.err.find("\n" + c.unstable + "\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("stop_all.exitcode\n"), std::string::npos) << run.err;
    }
    // Each selected test ran as many times as the update asks.
    const std::size_t runs = c.runs ? std::stoul(*c.runs) : 2;
    EXPECT_EQ(run.calls_with_args("stop --all").size(), runs);
    EXPECT_EQ(run.calls_with_args("setup testid").size(), runs);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GoldenUpdateUnstable,
    testing::Values(
        UnstableCase{"update", "1", std::nullopt, "unstable: golden_stop_all (stop_all.exitcode: 0, then 1)", "5\n",
                     "0\n"},
        UnstableCase{"check", "check", std::nullopt, "unstable: golden_stop_all (stop_all.exitcode: 0, then 1)",
                     "5\n", "7\n"},
        UnstableCase{"three runs", "1", "3", "unstable: golden_stop_all (stop_all.exitcode: 0, 1, then 0)", "5\n",
                     "0\n"},
        UnstableCase{"one run trusts it", "1", "1", "", "0\n", "0\n"}),
    test_support::CaseName());

struct RefusalCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    std::string err;
};

class GoldenUpdateRefused : public testing::TestWithParam<RefusalCase> {};

// Standard input here is a pipe, not a terminal.
TEST_P(GoldenUpdateRefused, BeforeAnyTestRuns) {
    const RefusalCase& c = GetParam();
    const SuiteRun run = run_suite({.env = c.env});
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(run.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, GoldenUpdateRefused,
    testing::Values(
        RefusalCase{"review without a terminal",
                    {{"GOLDEN_UPDATE", "review"}},
                    "error: GOLDEN_UPDATE is set to \"review\", but standard input is not a terminal, where the "
                    "changes are accepted; GOLDEN_UPDATE=check shows them, GOLDEN_UPDATE=1 writes them (with a "
                    "filter, those of the tests it names)\n"},
        RefusalCase{"no runs",
                    {{"GOLDEN_UPDATE", "1"}, {"GOLDEN_UPDATE_RUNS", "0"}},
                    "error: GOLDEN_UPDATE_RUNS is set to \"0\", but it should be a positive integer\n"}),
    test_support::CaseName());

// Golden files no test reads are named by an update or a check of the whole
// suite, fail the check, and are removed only when asked, by an update.
TEST(GoldenUpdate, UnusedFilesAreNamedByAWholeRunAndRemovedOnlyOnRequest) {
    const std::string unused_lines =
        "unused: tests/golden/drel/obsolete_case.exitcode\nunused: tests/golden/drel/obsolete_case.stdout\n"
        "golden files no test reads are kept; GOLDEN_REMOVE_UNUSED=1 with GOLDEN_UPDATE=1 removes them\n";
    const std::pair<std::string, std::string> remove{"GOLDEN_REMOVE_UNUSED", "1"};
    const struct {
        const char* label;
        std::vector<std::pair<std::string, std::string>> env;
        std::vector<std::string> args;
        int status;
        std::string err;
        bool kept;
    } steps[] = {
        {"check", {{"GOLDEN_UPDATE", "check"}}, {}, 101, unused_lines, true},
        {"check of one test", {{"GOLDEN_UPDATE", "check"}}, {"golden_setup"}, 0, "", true},
        {"check of a shard", {{"GOLDEN_UPDATE", "check"}, {"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", "0"}}, {}, 0, "", true},
        {"check asked to remove", {{"GOLDEN_UPDATE", "check"}, remove}, {}, 101, unused_lines, true},
        {"update", {update_on}, {}, 0, unused_lines, true},
        {"update of one test asked to remove", {update_on, remove}, {"golden_setup"}, 0, "", true},
        {"plain run", {remove}, {}, 0, "", true},
        {"update asked to remove",
         {update_on, remove},
         {},
         0,
         "removed unused tests/golden/drel/obsolete_case.exitcode\n"
         "removed unused tests/golden/drel/obsolete_case.stdout\n",
         false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.label);
        const SuiteRun run = run_suite({.golden = {{"obsolete_case.exitcode", "0\n"}, {"obsolete_case.stdout", "x\n"}},
                                        .args = step.args,
                                        .env = step.env});
        EXPECT_EQ(run.status, step.status) << run.out << run.err;
        EXPECT_EQ(run.err, step.err);
        EXPECT_EQ(fs::exists(golden_folder / "obsolete_case.exitcode"), step.kept);
        EXPECT_EQ(fs::exists(golden_folder / "obsolete_case.stdout"), step.kept);
    }
    fs::remove(golden_folder / "obsolete_case.exitcode");
    fs::remove(golden_folder / "obsolete_case.stdout");
    EXPECT_EQ(golden_entries(), conforming_names());
}

// The line after the hint, as the failure gives it.
std::string hinted_command(const std::string& report) {
    const std::string start = "\nhint: GOLDEN_UPDATE=1 ";
    const std::string end = " writes what this run gave\n";
    const auto at = report.find(start);
    if (at == std::string::npos) return {};
    const auto stop = report.find(end, at);
    if (stop == std::string::npos) return {};
    return report.substr(at + 7, stop - at - 7);
}

struct MismatchCase {
    const char* name;
    std::string rules;
    std::string file;
    std::string golden;
    std::string test;
    std::string accepted;  // the file after the hint's command
};

class GoldenMismatchHint : public testing::TestWithParam<MismatchCase> {};

// A mismatch names the command of the judged run and ends with the command
// that accepts the new output; run as written, it does, and the next run passes.
TEST_P(GoldenMismatchHint, RunAsWrittenAcceptsTheOutput) {
    const MismatchCase& c = GetParam();
    const PreparedRun prepared = prepare_run({.rules = c.rules, .golden = {{c.file, c.golden}}, .args = {c.test}});
    const SuiteRun failed = run_prepared(prepared);
    EXPECT_EQ(failed.status, 101) << failed.out << failed.err;
    EXPECT_NE(failed.out.find("command of the run:\nHOME="), std::string::npos) << failed.out;
    const std::string command = hinted_command(failed.out);
    ASSERT_EQ(command, "GOLDEN_UPDATE=1 " + suite_program.string() + " --exact golden_" + c.test) << failed.out;

    platform::Command shell("bash");
    shell.arg("-c").arg(command);
    shell.env_overrides = prepared.command.env_overrides;
    const auto accepted = platform::run_command(shell);
    ASSERT_TRUE(accepted.ok()) << accepted.error().diagnostic();
    EXPECT_EQ(platform::run_exit_code(accepted.value()), 0) << accepted.value().stdout_bytes.text();
    EXPECT_EQ(accepted.value().stderr_bytes, "updated tests/golden/drel/" + c.file + "\n");
    EXPECT_EQ(content(golden_folder / c.file), c.accepted);

    std::map<std::string, std::optional<std::string>> now{{c.file, c.accepted}};
    const SuiteRun next = run_suite({.rules = c.rules, .golden = now, .args = {c.test}});
    EXPECT_EQ(next.status, 0) << next.out << next.err;
    EXPECT_TRUE(platform::write_file(golden_folder / c.file, conforming_golden().at(c.file)).ok());
}

INSTANTIATE_TEST_SUITE_P(
    Table, GoldenMismatchHint,
    testing::Values(MismatchCase{"standard output", "list\tout=one listener\\n\n", "list_empty.stdout",
                                 "no listeners\n", "list_empty", "one listener\n"},
                    MismatchCase{"exit code", "", "unknown_cmd.exitcode", "0\n", "unknown_cmd", "2\n"}),
    test_support::CaseName());


// A script takes one file's change and keeps another's: GOLDEN_UPDATE_FILES
// names the files an update writes; a name no test checks fails the run.
TEST(GoldenUpdate, OnlyTheFilesNamedAreWritten) {
    const struct {
        const char* label;
        std::string files;
        int status;
        std::string err;
        std::string list_after, setup_after;
    } cases[] = {
        {"one file", "setup.exitcode", 0,
         "updated tests/golden/drel/setup.exitcode\n"
         "kept tests/golden/drel/list_empty.stdout (GOLDEN_UPDATE_FILES does not name it)\n",
         "old listing\n", "0\n"},
        {"both, as the lines name them", "tests/golden/drel/list_empty.stdout, setup.exitcode", 0,
         "updated tests/golden/drel/list_empty.stdout\nupdated tests/golden/drel/setup.exitcode\n", "no listeners\n",
         "0\n"},
        {"a name no test checks", "setup.exitcod", 101,
         "kept tests/golden/drel/list_empty.stdout (GOLDEN_UPDATE_FILES does not name it)\n"
         "kept tests/golden/drel/setup.exitcode (GOLDEN_UPDATE_FILES does not name it)\n"
         "not written: tests/golden/drel/setup.exitcod, which GOLDEN_UPDATE_FILES names: no test of this run checks "
         "it\n",
         "old listing\n", "7\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const SuiteRun run = run_suite({.golden = {{"list_empty.stdout", "old listing\n"}, {"setup.exitcode", "7\n"}},
                                        .args = {"--exact", "golden_list_empty", "golden_setup"},
                                        .env = {update_on, {"GOLDEN_UPDATE_FILES", c.files}}});
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(content(golden_folder / "list_empty.stdout"), c.list_after);
        EXPECT_EQ(content(golden_folder / "setup.exitcode"), c.setup_after);
    }
}

}  // namespace
