// The built suite updating the fixture's golden files from the fake drel:
// only the files whose content changes are written, each replaced whole; a
// test whose other checks fail writes nothing; an update that would mix two
// tools is refused before any test runs; a run killed during an update
// leaves each file whole.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <set>
#include <string>

#include "platform/fs/files.hpp"
#include "suite_fixture.hpp"
#include "support/case_name.hpp"
#include "support/scratch.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace suite_fixture;
using test_support::content;

const std::pair<std::string, std::string> update_on{"GOLDEN_UPDATE", "1"};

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
    EXPECT_EQ(run.err,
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

// Starts the prepared suite with its output thrown away; its process id.
pid_t start_suite(const PreparedRun& prepared) {
    const platform::Command& command = prepared.command;
    std::vector<std::string> args{command.program.string()};
    args.insert(args.end(), command.args.begin(), command.args.end());
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        env[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
    }
    for (const auto& [name, value] : command.env_overrides) env[name] = value;
    std::vector<std::string> entries;
    for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    return pid;
}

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
        const pid_t suite = start_suite(prepared);
        ASSERT_GT(suite, 0);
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

}  // namespace
