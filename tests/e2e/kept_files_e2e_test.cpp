// The built suite against the fake drel with a folder for the files of failed
// tests: each failed test keeps its runs byte for byte, its report and its
// sandbox home there; a passing test keeps nothing; Bazel's folder serves
// when the suite's own variable is not set.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/fs/files.hpp"
#include "suite_fixture.hpp"
#include "support/case_name.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace suite_fixture;
using test_support::content;

std::set<std::string> entries_of(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.insert(it->path().filename().string());
    return names;
}

std::string kept_line(const fs::path& folder) { return "files of this test kept in " + folder.string() + "\n"; }

TEST(KeptFiles, FailedTestsKeepTheirRunsReportAndHomeAndPassingTestsNothing) {
    const platform::TempDir kept = test_support::scratch_dir();
    const std::string setup_out("a\0b\r\n", 5);
    const std::string setup_err = "READY:testid\xff\n";
    const PreparedRun prepared = prepare_run(
        {.rules = "setup testid\texit=5\tout=a\\x00b\\r\\n\terr=READY:testid\\xff\\n\tlink=elsewhere\n"
                  "deliver recvr senderid\terr=nope\\n\n",
         .env = {{"GOLDEN_ARTIFACTS", kept.path().string()}}});
    const fs::path scratch = prepared.scratch.path();
    const SuiteRun run = run_prepared(prepared);
    EXPECT_EQ(run.status, 101) << run.out;
    EXPECT_EQ(run.left_in_temp, std::vector<std::string>{});

    EXPECT_EQ(entries_of(kept.path()), (std::set<std::string>{"golden_deliver", "golden_setup"}));

    const fs::path setup = kept.path() / "golden_setup";
    EXPECT_EQ(entries_of(setup), (std::set<std::string>{"home", "replay.sh", "report.txt", "run-1", "seed"}));
    EXPECT_EQ(content(setup / "run-1" / "stdout"), setup_out);
    EXPECT_EQ(content(setup / "run-1" / "stderr"), setup_err);
    EXPECT_EQ(content(setup / "run-1" / "status.txt"), "exit code 5\n");
    const std::string command = content(setup / "run-1" / "command.txt");
    EXPECT_NE(command.find("'" + default_tool + "' 'setup' 'testid'\n"), std::string::npos) << command;
    for (const char* name : {"HOME='", "USERPROFILE='", "VUSK_HOME='", "DREL='", "LIVE='"})
        EXPECT_NE(command.find(name), std::string::npos) << name << " in " << command;

    // The report, as the console shows it, ends with the folder's line.
    const std::string report = content(setup / "report.txt");
    EXPECT_NE(report.find("exit code mismatch for setup\n  actual: 5\nexpected: 0\n"), std::string::npos)
        << report;
    EXPECT_TRUE(report.ends_with(kept_line(setup))) << report;
    EXPECT_NE(run.out.find(report), std::string::npos) << run.out;

    // The home as the test left it: the settings file, the tool's marker,
    // and the link kept as a link to the folder outside.
    const fs::path home = setup / "home";
    EXPECT_EQ(content(home / ".claude" / "settings.json"), run.calls_with_args("setup testid").at(0).at("settings"));
    EXPECT_TRUE(fs::is_regular_file(home / ".vusk/qorm/testid/ready"));
    EXPECT_TRUE(fs::is_symlink(home / "elsewhere"));
    EXPECT_EQ(fs::read_symlink(home / "elsewhere"), scratch / "outside");

    // Every run of the test, in order; the clean-up run never came.
    const fs::path deliver = kept.path() / "golden_deliver";
    EXPECT_EQ(entries_of(deliver),
              (std::set<std::string>{"home", "replay.sh", "report.txt", "run-1", "run-2", "seed"}));
    EXPECT_NE(content(deliver / "run-1" / "command.txt").find("' 'setup' 'recvr'\n"), std::string::npos);
    EXPECT_NE(content(deliver / "run-2" / "command.txt").find("'bash' '-c' 'echo '\\''hello world'\\'' | "),
              std::string::npos)
        << content(deliver / "run-2" / "command.txt");
    EXPECT_EQ(content(deliver / "run-2" / "stderr"), "nope\n");
    EXPECT_EQ(content(deliver / "run-2" / "status.txt"), "exit code 0\n");
}

// Every entry under a folder with its bytes (a link with its target), so
// that a folder can be told unchanged.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().lexically_relative(dir).string();
        if (e.is_symlink()) all[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file()) all[name] = content(e.path());
        else all[name] = "/";
    }
    return all;
}

// The value a kept command.txt gives a variable.
std::string variable_in(const std::string& command, const std::string& name) {
    const auto at = command.find(name + "='");
    if (at == std::string::npos) return {};
    const auto start = at + name.size() + 2;
    return command.substr(start, command.find('\'', start) - start);
}

// A failed test's replay.sh makes its runs again, in order, with the same
// statuses and output as the kept runs, in a home of its own, and writes
// nothing outside the folder it makes: not in the kept files, not in the
// user's home, and not the test's own home again.
TEST(KeptFiles, AFailedTestsReplayMakesItsRunsAgainInAFolderOfItsOwn) {
    const platform::TempDir kept = test_support::scratch_dir();
    const PreparedRun prepared = prepare_run(
        {.rules = "setup testid\texit=5\tout=a\\x00b\\r\\n\terr=READY:testid\\xff\\n\tlink=elsewhere\n"
                  "deliver recvr senderid\tout=delivered\\n\terr=nope\\n\n",
         .args = {"--exact", "golden_setup", "golden_deliver"},
         .env = {{"GOLDEN_ARTIFACTS", kept.path().string()}}});
    ASSERT_EQ(run_prepared(prepared).status, 101);
    for (const char* test : {"golden_setup", "golden_deliver"}) {
        SCOPED_TRACE(test);
        const fs::path folder = kept.path() / test;
        const auto kept_before = snapshot(kept.path());
        const platform::TempDir temp = test_support::scratch_dir();
        const platform::TempDir user_home = test_support::scratch_dir();
        platform::Command replay("bash");
        replay.arg((folder / "replay.sh").string());
        replay.env("FAKE_DREL_DIR", prepared.scratch.path());  // the fake's rules, as in the suite's run
        replay.env("TMPDIR", temp.path());
        replay.env("HOME", user_home.path());
        const auto result = platform::run_command(replay);
        ASSERT_TRUE(result.ok()) << result.error().diagnostic();
        EXPECT_EQ(platform::run_exit_code(result.value()), 0) << result.value().stderr_bytes.text();

        const auto made = entries_of(temp.path());
        ASSERT_EQ(made.size(), 1u);
        const fs::path replayed = temp.path() / *made.begin();
        std::string said = "replaying the runs of " + std::string(test) + " in " + replayed.string() + "\n";
        for (int n = 1; fs::exists(folder / ("run-" + std::to_string(n))); ++n) {
            const std::string run = "run-" + std::to_string(n);
            EXPECT_EQ(content(replayed / run / "stdout"), content(folder / run / "stdout")) << run;
            EXPECT_EQ(content(replayed / run / "status.txt"), content(folder / run / "status.txt")) << run;
            said += "run " + std::to_string(n) + ": " + content(folder / run / "status.txt").substr(0, 11) +
                    ", as kept\n";
            EXPECT_FALSE(fs::exists(variable_in(content(folder / run / "command.txt"), "HOME")));
        }
        said += "each run's status.txt, stdout and stderr are in " + (replayed / "run-<number>").string() + "\n";
        said += "the sandbox home is left in " + (replayed / "home").string() + "\nevery run as kept\n";
        EXPECT_EQ(result.value().stdout_bytes, said);
        EXPECT_TRUE(fs::exists(replayed / "home" / ".claude" / "settings.json"));
        EXPECT_EQ(snapshot(kept.path()), kept_before);
        EXPECT_EQ(entries_of(user_home.path()), std::set<std::string>{});
    }
}

// An output too long to show whole: the report shows the start of its byte
// list, and the kept files hold both sides whole; without them the report
// says how to keep them.
TEST(KeptFiles, SidesTooLongToShowAreKeptWhole) {
    const std::size_t flood = 200000;
    const std::size_t size = std::string("no listeners\n").size() + flood;
    const std::string more = ", ... and " + std::to_string(size - 64 * 1024) + " more bytes]\n";
    for (const bool keeping : {true, false}) {
        SCOPED_TRACE(keeping ? "kept" : "not kept");
        const platform::TempDir kept = test_support::scratch_dir();
        SuiteOptions options{.rules = "list\tflood=" + std::to_string(flood) + "\n",
                             .args = {"--exact", "golden_list_empty"}};
        if (keeping) options.env.emplace_back("GOLDEN_ARTIFACTS", kept.path().string());
        const SuiteRun run = run_suite(options);
        EXPECT_EQ(run.status, 101) << run.out;
        EXPECT_NE(run.out.find(more + "expected: " + byte_list("no listeners\n") + "\n"), std::string::npos)
            << run.out.substr(0, 2000);
        EXPECT_LT(run.out.size(), 2 * size) << "the whole list is 5 bytes a byte";
        if (!keeping) {
            EXPECT_NE(run.out.find("\nset GOLDEN_ARTIFACTS to a folder to keep both sides whole\n"), std::string::npos);
            continue;
        }
        const fs::path folder = kept.path() / "golden_list_empty";
        EXPECT_NE(run.out.find("\nboth sides whole in the kept files: run-1/stdout (actual), "
                               "expected/list_empty.stdout (expected)\n"),
                  std::string::npos);
        EXPECT_EQ(content(folder / "run-1" / "stdout"), "no listeners\n" + std::string(flood, 'f'));
        EXPECT_EQ(content(folder / "expected" / "list_empty.stdout"), "no listeners\n");
    }
}

// A folder of an earlier run: a failed test's is replaced whole, a passing
// test's goes.
TEST(KeptFiles, EarlierFoldersAreReplacedOrRemoved) {
    const platform::TempDir kept = test_support::scratch_dir();
    for (const char* test : {"golden_stop_all", "golden_setup"}) {
        fs::create_directories(kept.path() / test / "run-7");
        ASSERT_TRUE(platform::write_file(kept.path() / test / "stale.txt", "from before").ok());
    }
    const SuiteRun run = run_suite({.rules = "stop --all\texit=3\n",
                                    .args = {"--exact", "golden_stop_all", "golden_setup"},
                                    .env = {{"GOLDEN_ARTIFACTS", kept.path().string()}}});
    EXPECT_EQ(run.status, 101) << run.out;
    EXPECT_EQ(entries_of(kept.path()), std::set<std::string>{"golden_stop_all"});
    EXPECT_EQ(entries_of(kept.path() / "golden_stop_all"),
              (std::set<std::string>{"home", "replay.sh", "report.txt", "run-1", "seed"}));
}

// A test's kept folder is removed or replaced when it runs: homes made there
// would go with it while the other tests still use them.
TEST(KeptFiles, ATemporaryFolderInATestsKeptFolderIsRefusedBeforeAnyTest) {
    const platform::TempDir kept = test_support::scratch_dir();
    const fs::path homes = kept.path() / "golden_setup";
    fs::create_directories(homes);
    const SuiteRun run = run_suite(
        {.env = {{"GOLDEN_ARTIFACTS", kept.path().string()}, {"TMPDIR", homes.string()}, {"TMP", homes.string()}}});
    EXPECT_EQ(run.status, 101) << run.out;
    EXPECT_TRUE(run.calls.empty()) << run.calls.size() << " runs of drel";
    const std::string refusal = "is set to \"" + homes.string() + "\", but that is where golden_setup keeps its "
                                "files when it fails (GOLDEN_ARTIFACTS is set to \"" + kept.path().string() + "\")";
    EXPECT_NE(run.err.find(refusal), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_directory(homes));
}

struct PlaceCase {
    const char* name;
    std::optional<const char*> artifacts;  // GOLDEN_ARTIFACTS: "A" for the first folder, "" for empty
    bool bazel;                            // TEST_UNDECLARED_OUTPUTS_DIR: the second folder
    int kept_in;                           // 0: nowhere, 1: the first folder, 2: the second
    std::vector<std::pair<std::string, std::string>> more_env = {};
    // The line that names where the files are, when not the folder itself.
    std::string bazel_line = {};
};

class KeptFilesPlace : public testing::TestWithParam<PlaceCase> {};

TEST_P(KeptFilesPlace, FollowsTheVariables) {
    const PlaceCase& c = GetParam();
    const platform::TempDir first = test_support::scratch_dir();
    const platform::TempDir second = test_support::scratch_dir();
    SuiteOptions options{.rules = "stop --all\texit=3\n", .args = {"--exact", "golden_stop_all"}, .env = c.more_env};
    if (c.artifacts) options.env.emplace_back("GOLDEN_ARTIFACTS", (*c.artifacts)[0] != '\0' ? first.path().string() : "");
    if (c.bazel) options.env.emplace_back("TEST_UNDECLARED_OUTPUTS_DIR", second.path().string());
    const SuiteRun run = run_suite(options);
    EXPECT_EQ(run.status, 101) << run.out;
    const fs::path folders[] = {first.path(), second.path()};
    for (int i = 0; i < 2; ++i) {
        const bool here = c.kept_in == i + 1;
        EXPECT_EQ(entries_of(folders[i]), here ? std::set<std::string>{"golden_stop_all"} : std::set<std::string>{})
            << "folder " << i + 1;
        if (here) {
            // Bazel's folder is gone when the test ends: the line names where Bazel puts its files.
            const std::string line = c.bazel_line.empty() ? kept_line(folders[i] / "golden_stop_all") : c.bazel_line;
            EXPECT_NE(run.out.find(line), std::string::npos) << line << "\nin:\n" << run.out;
            // The report kept in the folder names the folder itself.
            EXPECT_TRUE(content(folders[i] / "golden_stop_all" / "report.txt")
                            .ends_with(kept_line(folders[i] / "golden_stop_all")));
        }
    }
    if (c.kept_in == 0) {
        EXPECT_EQ(run.out.find("files of this test"), std::string::npos) << run.out;
    }
}

const std::string bazel_zip_line = "files of this test kept in bazel-testlogs/pkg/golden_drel_test/shard_1_of_3/"
                                   "test.outputs/outputs.zip, in its folder golden_stop_all/ (Bazel zips them "
                                   "there when the test ends)\n";

INSTANTIATE_TEST_SUITE_P(
    Table, KeptFilesPlace,
    testing::Values(PlaceCase{"neither set", std::nullopt, false, 0},
                    PlaceCase{"own variable", "A", false, 1},
                    PlaceCase{"Bazel's alone", std::nullopt, true, 2, {},
                              "files of this test kept in bazel-testlogs/<target>/test.outputs/outputs.zip, in "
                              "its folder golden_stop_all/ (Bazel zips them there when the test ends)\n"},
                    PlaceCase{"Bazel's alone, a shard of a test in a package",
                              std::nullopt,
                              true,
                              2,
                              {{"TEST_TARGET", "//pkg:golden_drel_test"},
                               {"TEST_TOTAL_SHARDS", "3"},
                               {"TEST_SHARD_INDEX", "0"}},
                              bazel_zip_line},
                    PlaceCase{"own variable before Bazel's", "A", true, 1},
                    PlaceCase{"own variable empty, even under Bazel", "", true, 0}),
    test_support::CaseName());

}  // namespace
