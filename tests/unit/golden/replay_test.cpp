// The script a failed test keeps makes its runs again in a home of its own:
// run by its own shell (bash, or cmd.exe on Windows) over runs of the child
// program, with the arguments and the variables the runs had.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "golden/replay.hpp"
#include "golden/sandbox.hpp"
#include "golden/commands.hpp"
#include "golden/quoting.hpp"
#include "golden/tool_path.hpp"
#include "platform/fs/files.hpp"
#include "platform/text/text.hpp"
#include "support/scratch.hpp"
#include "support/text.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::content;

const fs::path child = CHILD_PROGRAM;

std::set<std::string> entries_under(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.insert(platform::path_to_utf8(e.path().lexically_relative(dir)));
    return names;
}

golden::RecordedRun run_of(const fs::path& home, std::vector<std::string> args) {
    platform::Command command(child);
    golden::apply_sandbox_env(command, home, child);
    for (auto& a : args) command.arg(std::move(a));
    return {command, platform::RunResult{}};
}

TEST(Replay, MakesTheRunsAgainInAHomeOfItsOwnAndWritesOnlyThere) {
    const platform::TempDir kept = test_support::scratch_dir();
    const platform::TempDir temp = test_support::scratch_dir();
    // The test's home, gone by the time the script runs.
    const fs::path old_home = temp.path() / ".tmpGone01";
    std::vector<golden::RecordedRun> runs = {
        run_of(old_home, {"env", "HOME", "VUSK_HOME"}),
        run_of(old_home, {"args", "a b", "it's", "50%", "back\\slash\\", ""}),
        run_of(old_home, {"stdin"}),
        run_of(old_home, {"exit", "3"}),
        run_of(old_home, {"cat"}),
        run_of(old_home, {"env", "VUSK_HOME", "LIVE"}),
    };
    // A run given its input reads it where the kept files hold it; one
    // without a variable goes without it again.
    runs[4].command.input = "given\n";
    runs[5].command.unset("VUSK_HOME");
    ASSERT_TRUE(platform::create_dirs(kept.path() / "run-5").ok());
    ASSERT_TRUE(platform::write_file(kept.path() / "run-5" / "stdin", "given\n").ok());
    ASSERT_TRUE(golden::write_replay(kept.path(), "golden_sample", runs, std::vector<fs::path>{old_home}).ok());
    const auto kept_before = entries_under(kept.path());
    EXPECT_EQ(content(kept.path() / "seed" / ".claude" / "settings.json"),
              golden::settings_text(golden::default_tool_path()));

    platform::Command replay =
        golden::replay_command(kept.path() / platform::path_from_utf8(std::string(golden::replay_script_name())));
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) replay.env(name, temp.path());
    const auto result = platform::run_command(replay);
    ASSERT_TRUE(result.ok()) << result.error().diagnostic();
    const std::string out = test_support::replace_all(result.value().stdout_bytes.text(), "\r\n", "\n");
    EXPECT_EQ(platform::run_exit_code(result.value()), 0) << out << result.value().stderr_bytes.text();

    // Only its own folder is new, and the kept folder is as it was.
    std::vector<fs::path> made;
    for (const auto& e : fs::directory_iterator(temp.path())) made.push_back(e.path());
    ASSERT_EQ(made.size(), 1u) << out;
    const fs::path folder = made[0];
    EXPECT_TRUE(platform::path_to_utf8(folder.filename()).starts_with("golden-replay")) << folder;
    EXPECT_EQ(entries_under(kept.path()), kept_before);

    const std::string shown = platform::path_to_utf8(folder);
    std::string said = "replaying the runs of golden_sample in " + shown + "\n";
    const char* statuses[] = {"exit code 0", "exit code 0", "exit code 0", "exit code 3", "exit code 0", "exit code 0"};
    for (int i = 0; i < 6; ++i)
        said += "run " + std::to_string(i + 1) + ": " + statuses[i] + "; its streams in " +
                platform::path_to_utf8(folder / ("run-" + std::to_string(i + 1))) + "\n";
    said += "the sandbox home is left in " + platform::path_to_utf8(folder / "home") + "\n";
    EXPECT_EQ(out, said);

    const fs::path home = folder / "home";
    EXPECT_EQ(content(home / ".claude" / "settings.json"), golden::settings_text(golden::default_tool_path()));
    EXPECT_EQ(content(folder / "run-1" / "stdout"), "HOME=" + platform::path_to_utf8(home) + "\nVUSK_HOME=" +
                                                        platform::path_to_utf8(home / ".vusk") + "\n");
    EXPECT_EQ(content(folder / "run-2" / "stdout"), std::string("a b\0it's\0" "50%\0back\\slash\\\0\0", 26));
    EXPECT_EQ(content(folder / "run-3" / "stdout"), "0");  // no byte on standard input
    EXPECT_EQ(test_support::replace_all(content(folder / "run-4" / "status.txt"), "\r\n", "\n"), "exit code 3\n");
    EXPECT_EQ(content(folder / "run-5" / "stdout"), "given\n");
    EXPECT_EQ(content(folder / "run-6" / "stdout"),
              "VUSK_HOME unset\nLIVE=" + golden::forward_slash(child) + " live\n");
    EXPECT_FALSE(fs::exists(old_home));
}

// The folder the script names is where it made the replay, whatever the
// temporary folder's name holds: an unquoted & would end cmd.exe's echo (and
// the script), a ^ would vanish from it.
TEST(Replay, NamesItsFolderAsItIsWhateverTheTemporaryFoldersNameHolds) {
    const platform::TempDir kept = test_support::scratch_dir();
    const platform::TempDir scratch = test_support::scratch_dir();
    std::string name = "a & b ^c !x 'q' (y)";
#ifndef _WIN32
    name += " 50% $HOME";
#endif
    // Under Wine (8.0) cmd.exe reads % again inside an expanded value, and a
    // batch file as code page 437 even after chcp 65001: cmd.exe of Windows
    // takes both as they are, which Wine cannot show.
    const fs::path temp = scratch.path() / platform::path_from_utf8(name);
    ASSERT_TRUE(platform::create_dirs(temp).ok());
    const fs::path old_home = temp / ".tmpGone01";
    ASSERT_TRUE(golden::write_replay(kept.path(), "golden_sample", {}, std::vector<fs::path>{old_home}).ok());

    platform::Command replay =
        golden::replay_command(kept.path() / platform::path_from_utf8(std::string(golden::replay_script_name())));
    for (const char* variable : {"TMPDIR", "TMP", "TEMP"}) replay.env(variable, temp);
    const auto result = platform::run_command(replay);
    ASSERT_TRUE(result.ok()) << result.error().diagnostic();
    const std::string out = test_support::replace_all(result.value().stdout_bytes.text(), "\r\n", "\n");
    EXPECT_EQ(platform::run_exit_code(result.value()), 0) << out << result.value().stderr_bytes.text();

    std::vector<fs::path> made;
    for (const auto& e : fs::directory_iterator(temp)) made.push_back(e.path());
    ASSERT_EQ(made.size(), 1u) << out;
    const std::string shown = platform::path_to_utf8(made[0]);
    EXPECT_NE(out.find("replaying the runs of golden_sample in " + shown + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("the sandbox home is left in " + platform::path_to_utf8(made[0] / "home") + "\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(fs::exists(made[0] / "home" / ".claude" / "settings.json")) << out;
}

}  // namespace
