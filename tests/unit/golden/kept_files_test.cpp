#include <gtest/gtest.h>

#include <string>

#include "golden/kept_files.hpp"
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

TEST(KeptFiles, RootFollowsTheVariables) {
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
        EXPECT_EQ(golden::kept_files_root(), c.root);
    }
}

// Sides that came from no recorded run are kept as they were compared.
TEST(KeptFiles, SidesOfAComparisonGoBesideTheRuns) {
    const platform::TempDir dir = test_support::scratch_dir();
    golden::TestRecord record("golden_x", dir.path(), golden::UpdateMode::off);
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
    const std::string line = golden::write_kept_files(root / "golden_x", {}, {}, {}, "report\n");
    EXPECT_EQ(line, "files of this test not kept in " + platform::path_to_utf8(root / "golden_x") + ": " +
                        platform::path_to_utf8(root) + ": a link to " +
                        platform::path_to_utf8(dir.path() / "nowhere") + ", which does not exist\n");
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}

}  // namespace
