#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "golden/kept_files.hpp"
#include "golden/replay.hpp"
#include "golden/test_record.hpp"
#include "platform/fs/files.hpp"
#include "support/env_scope.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::content;
using test_support::ScopedEnv;

TEST(KeptFiles, CommandIsWrittenAsABashCommandLine) {
    platform::Command command(platform::path_from_utf8("/pkg dir/drel.exe"));
    command.env("HOME", platform::path_from_utf8("/tmp/.tmpAb12Cd"));
    command.env_text("LIVE", "/pkg dir/drel.exe live");
    command.arg("deliver").arg("it's").arg("");
    EXPECT_EQ(golden::command_text(command),
              "HOME='/tmp/.tmpAb12Cd' \\\n"
              "LIVE='/pkg dir/drel.exe live' \\\n"
              "'/pkg dir/drel.exe' 'deliver' 'it'\\''s' ''\n");
}

TEST(KeptFiles, ACommandGivenInputOrWithoutAVariableSaysSo) {
    platform::Command command(platform::path_from_utf8("/pkg/drel.exe"));
    command.env_text("DREL", "/pkg/drel.exe");
    command.unset("LIVE").unset("VUSK_HOME");
    command.arg("deliver");
    command.input = "it's\n";
    EXPECT_EQ(golden::command_text(command),
              "DREL='/pkg/drel.exe' \\\n"
              "env -u 'LIVE' -u 'VUSK_HOME' \\\n"
              "'/pkg/drel.exe' 'deliver' < <(printf %s 'it'\\''s\n')\n");
}

TEST(KeptFiles, StatusSaysHowTheRunEnded) {
    EXPECT_EQ(golden::status_text({0u, std::nullopt}), "exit code 0\n");
    EXPECT_EQ(golden::status_text({0xFFFFFFFFu, std::nullopt}), "exit code -1\n");
    EXPECT_EQ(golden::status_text({std::nullopt, 6}), "ended by signal 6, without an exit code\n");
}

TEST(KeptFiles, PlaceFollowsTheVariables) {
    const platform::TempDir dir = test_support::scratch_dir();
    const std::string own = platform::path_to_utf8(dir.path() / "own");
    const std::string bazel = platform::path_to_utf8(dir.path() / "bazel");
    const struct {
        const char* label;
        std::optional<std::string> artifacts;
        std::optional<std::string> outputs;
        std::optional<fs::path> root;
    } cases[] = {
        {"neither", std::nullopt, std::nullopt, std::nullopt},
        {"own", own, std::nullopt, dir.path() / "own"},
        {"Bazel's", std::nullopt, bazel, dir.path() / "bazel"},
        {"own first", own, bazel, dir.path() / "own"},
        {"own empty turns Bazel's off", "", bazel, std::nullopt},
        {"Bazel's empty", std::nullopt, "", std::nullopt},
        {"relative, from the working folder", "kept", std::nullopt, fs::current_path() / "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScopedEnv artifacts("GOLDEN_ARTIFACTS", c.artifacts);
        ScopedEnv outputs("TEST_UNDECLARED_OUTPUTS_DIR", c.outputs);
        const auto place = golden::kept_place_from_environment(std::nullopt);
        EXPECT_EQ(place ? std::optional<fs::path>(place->root) : std::nullopt, c.root);
    }
}

// Under Bazel the folder goes with the test's sandbox: the console names the
// zip of it in the test's logs, by target and by the shard the runner resolved.
TEST(KeptFiles, UnderBazelTheConsoleNamesTheZip) {
    const platform::TempDir dir = test_support::scratch_dir();
    const std::string outputs = platform::path_to_utf8(dir.path());
    const std::string in_folder = ", in its folder golden_x/ (Bazel zips them there when the test ends)";
    const struct {
        const char* label;
        std::optional<std::string> target;
        std::optional<harness::Shard> shard;
        std::string zip;
    } cases[] = {
        {"no target", std::nullopt, std::nullopt, "bazel-testlogs/<target>/test.outputs/outputs.zip"},
        {"in a package", "//pkg/sub:name", std::nullopt, "bazel-testlogs/pkg/sub/name/test.outputs/outputs.zip"},
        {"at the top", "//:name", std::nullopt, "bazel-testlogs/name/test.outputs/outputs.zip"},
        {"a shard", "//:name", harness::Shard{2, 3}, "bazel-testlogs/name/shard_3_of_3/test.outputs/outputs.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScopedEnv artifacts("GOLDEN_ARTIFACTS", std::nullopt);
        ScopedEnv bazel("TEST_UNDECLARED_OUTPUTS_DIR", outputs);
        ScopedEnv target("TEST_TARGET", c.target);
        const auto place = golden::kept_place_from_environment(c.shard);
        ASSERT_TRUE(place);
        EXPECT_EQ(place->shown("golden_x"), c.zip + in_folder);
        EXPECT_EQ(place->folder("golden_x"), dir.path() / "golden_x");
    }
    // The kept report names the folder itself; the console's line, the zip.
    ScopedEnv bazel("TEST_UNDECLARED_OUTPUTS_DIR", outputs);
    const auto place = golden::kept_place_from_environment(std::nullopt);
    ASSERT_TRUE(place);
    const std::string line = golden::write_kept_files(*place, "golden_x", {}, {}, {}, "report\n");
    EXPECT_EQ(line, "files of this test kept in " + place->shown("golden_x") + "\n");
    EXPECT_EQ(content(dir.path() / "golden_x" / "report.txt"),
              "report\nfiles of this test kept in " + platform::path_to_utf8(dir.path() / "golden_x") + "\n");
}

// What is left out is named in left_out.txt, or, when that file cannot be
// written either (here a folder stands in its way), in the last line alone.
TEST(KeptFiles, TheLastLineSaysWhenLeftOutTxtCouldNotBeWritten) {
    const platform::TempDir dir = test_support::scratch_dir();
    const golden::KeptFile files[] = {{"left_out.txt/in_the_way", platform::CapturedStream("x")},
                                      {"report.txt/under_a_file", platform::CapturedStream("y")}};
    const std::string line = golden::write_kept_files({dir.path()}, "golden_x", {}, {}, files, "report\n");
    const std::string folder = platform::path_to_utf8(dir.path() / "golden_x");
    EXPECT_TRUE(line.starts_with("files of this test partly kept in " + folder + ": report.txt: ")) << line;
    EXPECT_TRUE(line.ends_with(" left out, and left_out.txt, which would name them, could not be written either\n"))
        << line;
    EXPECT_TRUE(content(dir.path() / "golden_x" / "report.txt").ends_with(line));
}

// Each run of a repeated test and each try of a retried one keeps its own
// folder in the test's, which the console names, also inside Bazel's zip.
TEST(KeptFiles, EachRunAndTryHasAFolderOfItsOwn) {
    const struct {
        harness::Attempt attempt;
        std::string within;
    } cases[] = {
        {{}, ""},
        {{0, 0, 2, 3}, "try-2"},
        {{7, 50, 0, 0}, "repeat-7"},
        {{7, 50, 2, 3}, "repeat-7/try-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.within);
        const golden::KeptPlace place =
            golden::attempt_place(golden::KeptPlace{"/kept", "outputs.zip"}, c.attempt);
        const std::filesystem::path test = std::filesystem::path("/kept") / "golden_x";
        EXPECT_EQ(place.folder("golden_x"), c.within.empty() ? test : test / platform::path_from_utf8(c.within));
        EXPECT_EQ(place.shown("golden_x"), "outputs.zip, in its folder golden_x/" + c.within +
                                               (c.within.empty() ? "" : "/") +
                                               " (Bazel zips them there when the test ends)");
    }
}

// Sides that came from no recorded run are kept as they were compared.
TEST(KeptFiles, SidesOfAComparisonGoBesideTheRuns) {
    const platform::TempDir dir = test_support::scratch_dir();
    golden::TestRecord record("golden_x", golden::KeptPlace{dir.path()}, golden::UpdateMode::off);
    EXPECT_EQ(record.keep_sides("x.stdout", std::string("a\0", 2), "b"),
              "both sides whole in the kept files: actual/x.stdout (actual), expected/x.stdout (expected)");
    (void)record.failed("report\n");
    EXPECT_EQ(content(dir.path() / "golden_x" / "actual" / "x.stdout"), std::string("a\0", 2));
    EXPECT_EQ(content(dir.path() / "golden_x" / "expected" / "x.stdout"), "b");
}

// A link that leads nowhere in place of the folder: the line says what it
// is, not "File exists".
TEST(KeptFiles, AFolderThatCannotBeMadeIsNamedWithWhy) {
    const platform::TempDir dir = test_support::scratch_dir();
    const fs::path root = dir.path() / "kept";
    std::error_code ec;
    fs::create_directory_symlink(dir.path() / "nowhere", root, ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    const std::string line = golden::write_kept_files({root}, "golden_x", {}, {}, {}, "report\n");
    EXPECT_EQ(line, "files of this test not kept in " + platform::path_to_utf8(root / "golden_x") + ": " +
                        platform::path_to_utf8(root) + ": a link to " +
                        platform::path_to_utf8(dir.path() / "nowhere") + ", which does not exist\n");
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}

}  // namespace

// The home before a run is kept whole or not at all, within what the homes
// left of the budget, and a home left out is named, as the replay says.
TEST(KeptFiles, AHomeBeforeARunPastTheBudgetIsLeftOutWholeAndSaidSo) {
    const platform::TempDir dir = test_support::scratch_dir();
    // More than half the entries a test may keep: the home at the end fits, the same home before run 1 not.
    const fs::path big = dir.path() / "big";
    ASSERT_TRUE(platform::create_dirs(big).ok());
    for (std::uint64_t i = 0; i < golden::kept_home_entries / 2 + 1; ++i)
        ASSERT_TRUE(platform::write_file(big / std::to_string(i), "").ok());
    const fs::path small = dir.path() / "small";
    ASSERT_TRUE(platform::create_dirs(small).ok());
    ASSERT_TRUE(platform::write_file(small / "marker", "before run 2\n").ok());

    platform::Command command(platform::path_from_utf8("/pkg/drel.exe"));
    command.env("HOME", big);
    std::vector<golden::RecordedRun> runs = {{command, platform::RunResult{}}, {command, platform::RunResult{}}};
    runs[0].home_before = big;
    runs[1].home_before = small;
    const std::vector<fs::path> homes{big};
    const std::string line = golden::write_kept_files({dir.path() / "kept"}, "golden_x", runs, homes, {}, "r\n");
    const fs::path folder = dir.path() / "kept" / "golden_x";
    EXPECT_NE(line.find("partly kept"), std::string::npos) << line;
    EXPECT_TRUE(fs::exists(folder / "home" / "0"));
    EXPECT_FALSE(fs::exists(folder / "run-1" / "home"));
    EXPECT_EQ(content(folder / "run-2" / "home" / "marker"), "before run 2\n");
    EXPECT_NE(content(folder / "left_out.txt").find("\nrun-1/home: the home before run 1, left out whole: "),
              std::string::npos)
        << content(folder / "left_out.txt");
    const std::string script = content(folder / std::string(golden::replay_script_name()));
    EXPECT_NE(script.find("run 1: the home before it is not kept (see left_out.txt)"), std::string::npos);
    EXPECT_NE(script.find("run-2" + std::string(fs::path::preferred_separator == '\\' ? "\\" : "/") + "home"),
              std::string::npos);
}
