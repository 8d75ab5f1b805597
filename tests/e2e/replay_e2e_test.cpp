// A failed test's replay.sh puts back each run's sandbox home as it was just
// before that run, also what the test's own code wrote there between runs,
// and says for each run whether its status and streams are the kept ones,
// ending 0 only when every run is.

#include <gtest/gtest.h>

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

const fs::path replay_suite = REPLAY_SUITE_PROGRAM;

// The second run exits 1 only in a home that holds what the test wrote.
const std::string rules = "list\texit_if=between:1\n";

struct ToolCase {
    const char* name;
    std::string rules;  // the tool's behaviour when replayed
    int status;
    std::string second;  // the replay's line for the second run
};

class ReplayCompares : public testing::TestWithParam<ToolCase> {};

TEST_P(ReplayCompares, EachRunAgainstTheKeptOne) {
    const ToolCase& c = GetParam();
    const platform::TempDir kept = test_support::scratch_dir();
    const PreparedRun prepared =
        prepare_run({.rules = rules, .env = {{"GOLDEN_ARTIFACTS", kept.path().string()}}, .program = replay_suite});
    ASSERT_EQ(run_prepared(prepared).status, 101);
    const fs::path folder = kept.path() / "golden_two_runs";
    EXPECT_EQ(content(folder / "run-2" / "status.txt"), "exit code 1\n");
    // The home before each run: the seed, then what the test added.
    EXPECT_TRUE(fs::exists(folder / "run-1" / "home" / ".claude" / "settings.json"));
    EXPECT_FALSE(fs::exists(folder / "run-1" / "home" / "between"));
    EXPECT_EQ(content(folder / "run-2" / "home" / "between"), "written by the test\n");

    ASSERT_TRUE(platform::write_file(prepared.scratch.path() / "rules", c.rules).ok());
    const platform::TempDir temp = test_support::scratch_dir();
    platform::Command replay("bash");
    replay.arg((folder / "replay.sh").string());
    replay.env("FAKE_DREL_DIR", prepared.scratch.path());
    replay.env("TMPDIR", temp.path());
    const auto result = platform::run_command(replay);
    ASSERT_TRUE(result.ok()) << result.error().diagnostic();
    const std::string& out = result.value().stdout_bytes.text();
    EXPECT_EQ(platform::run_exit_code(result.value()), c.status) << out << result.value().stderr_bytes;
    EXPECT_NE(out.find("\nrun 1: exit code 0, as kept\n" + c.second + "\n"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with(c.status == 0 ? "\nevery run as kept\n" : "\nnot every run as kept\n")) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplayCompares,
    testing::Values(ToolCase{"the same tool", rules, 0, "run 2: exit code 1, as kept"},
                    ToolCase{"a changed exit code", "list\texit=3\n", 1, "run 2: exit code 3, kept 1: differs"},
                    ToolCase{"a changed output", "list\texit_if=between:1\tout=other\\n\n", 1,
                             "run 2: exit code 1, as kept; standard output differs"}),
    test_support::CaseName());

}  // namespace
