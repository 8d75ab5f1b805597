// The script a failed test keeps makes its runs again in a home of its own:
// run by its own shell (bash, or cmd.exe on Windows) over runs of the child
// program, with the arguments and the variables the runs had.

#include <gtest/gtest.h>

#include <cstdint>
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

// A run of the child whose kept run ended with `code`.
golden::RecordedRun run_of(const fs::path& home, std::vector<std::string> args, std::uint32_t code = 0) {
    platform::Command command(child);
    golden::apply_sandbox_env(command, home, child);
    for (auto& a : args) command.arg(std::move(a));
    platform::RunResult result;
    result.status.code = code;
    return {command, result};
}

TEST(Replay, MakesTheRunsAgainInAHomeOfItsOwnComparesThemAndWritesOnlyThere) {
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
        run_of(old_home, {"cat", platform::path_to_utf8(old_home / "marker")}),
        run_of(old_home, {"cat", platform::path_to_utf8(old_home / "marker")}),
    };
    // A run given its input reads it where the kept files hold it; one
    // without a variable goes without it again.
    runs[4].command.input = "given\n";
    runs[5].command.unset("VUSK_HOME");
    ASSERT_TRUE(platform::create_dirs(kept.path() / "run-5").ok());
    ASSERT_TRUE(platform::write_file(kept.path() / "run-5" / "stdin", "given\n").ok());
    // Run 7's home before it held a file; run 8's was not kept.
    runs[6].home_before = old_home;
    runs[7].home_before_left_out = "past the budget";
    ASSERT_TRUE(platform::create_dirs(kept.path() / "run-7" / "home" / ".claude").ok());
    ASSERT_TRUE(platform::write_file(kept.path() / "run-7" / "home" / "marker", "restored\n").ok());
    // What the kept runs gave: run 1 another home, run 4 another status.
    const std::string kept_out[] = {"HOME=elsewhere\n",
                                    std::string("a b\0it's\0" "50%\0back\\slash\\\0\0", 26),
                                    "0",
                                    "",
                                    "given\n",
                                    "VUSK_HOME unset\nLIVE=" + golden::forward_slash(child) + " live\n",
                                    "restored\n",
                                    "restored\n"};
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const fs::path run = kept.path() / ("run-" + std::to_string(i + 1));
        ASSERT_TRUE(platform::create_dirs(run).ok());
        ASSERT_TRUE(platform::write_file(run / "stdout", kept_out[i]).ok());
        ASSERT_TRUE(platform::write_file(run / "stderr", "").ok());
    }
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
    EXPECT_EQ(platform::run_exit_code(result.value()), 1) << out << result.value().stderr_bytes.text();

    // Only its own folder is new, and the kept folder is as it was.
    std::vector<fs::path> made;
    for (const auto& e : fs::directory_iterator(temp.path())) made.push_back(e.path());
    ASSERT_EQ(made.size(), 1u) << out;
    const fs::path folder = made[0];
    EXPECT_TRUE(platform::path_to_utf8(folder.filename()).starts_with("golden-replay")) << folder;
    EXPECT_EQ(entries_under(kept.path()), kept_before);

    const std::string shown = platform::path_to_utf8(folder);
    std::string said = "replaying the runs of golden_sample in " + shown + "\n";
    // Where fc is a stand-in that tells no files apart (Wine's), only the statuses are compared.
    const std::string not_compared =
        "the streams are not compared: fc here does not tell two files apart, so each run is judged by its status "
        "alone\n";
    const bool compares = out.find(not_compared) == std::string::npos;
    if (!compares) said += not_compared;
    said += std::string("run 1: exit code 0, as kept") + (compares ? "; standard output differs" : "") + "\n" +
            "run 2: exit code 0, as kept\n"
            "run 3: exit code 0, as kept\n"
            "run 4: exit code 3, kept 0: differs\n"
            "run 5: exit code 0, as kept\n"
            "run 6: exit code 0, as kept\n"
            "run 7: exit code 0, as kept\n"
            "run 8: the home before it is not kept (see left_out.txt), so it runs on the home as the runs before "
            "left it\n"
            "run 8: exit code 0, as kept\n";
    said += "each run's status.txt, stdout and stderr are in " + platform::path_to_utf8(folder / "run-<number>") + "\n";
    said += "the sandbox home is left in " + platform::path_to_utf8(folder / "home") + "\n";
    said += "not every run as kept\n";
    EXPECT_EQ(out, said);

    const fs::path home = folder / "home";
    EXPECT_EQ(content(folder / "run-1" / "stdout"), "HOME=" + platform::path_to_utf8(home) + "\nVUSK_HOME=" +
                                                        platform::path_to_utf8(home / ".vusk") + "\n");
    EXPECT_EQ(content(folder / "run-2" / "stdout"), kept_out[1]);
    EXPECT_EQ(content(folder / "run-3" / "stdout"), "0");  // no byte on standard input
    // As the kept files would hold it, line end and all.
    EXPECT_EQ(content(folder / "run-4" / "status.txt"), golden::status_file_text({3u, std::nullopt}));
    EXPECT_EQ(content(folder / "run-5" / "stdout"), "given\n");
    EXPECT_EQ(content(folder / "run-6" / "stdout"), kept_out[5]);
    // Run 7 met its home as kept, which run 8 then ran on.
    EXPECT_EQ(content(folder / "run-7" / "stdout"), "restored\n");
    EXPECT_EQ(content(folder / "run-8" / "stdout"), "restored\n");
    EXPECT_EQ(content(home / "marker"), "restored\n");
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
