// What the suite keeps of the running test: the command behind a result its
// failure names, the side of a comparison its runs already hold, and no
// folder left by a test that passed.

#include <gtest/gtest.h>

#include <string>

#include "golden/test_record.hpp"
#include "platform/fs/files.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::content;

platform::Command command(const char* arg) {
    platform::Command c(platform::path_from_utf8("/pkg/drel.exe"));
    c.arg(arg);
    return c;
}

platform::RunResult result(std::uint32_t code, std::string out) {
    return {{code, std::nullopt}, platform::CapturedStream(std::move(out)), platform::CapturedStream()};
}

TEST(TestRecord, NamesTheLatestRunThatGaveTheResult) {
    golden::TestRecord record("golden_x", std::nullopt, golden::UpdateMode::off);
    record.add_run(command("first"), result(1, "same"));
    record.add_run(command("second"), result(1, "same"));
    record.add_run(command("third"), result(2, "other"));
    record.add_run(command("unmade"), platform::custom_error(platform::ErrorKind::not_found, "no such tool"));
    EXPECT_EQ(record.command_of(result(1, "same")), "'/pkg/drel.exe' 'second'\n");
    EXPECT_EQ(record.command_of(result(2, "other")), "'/pkg/drel.exe' 'third'\n");
    EXPECT_EQ(record.command_of(result(3, "")), std::nullopt);
}

// The actual side of a comparison that a run gave is that run's stdout, the
// latest such; it is not kept twice.
TEST(TestRecord, TheActualSideOfARunIsThatRunsFile) {
    const platform::TempDir dir = test_support::scratch_dir();
    golden::TestRecord record("golden_x", golden::KeptPlace{dir.path()}, golden::UpdateMode::off);
    record.add_run(command("a"), result(0, "listing\n"));
    record.add_run(command("b"), result(0, "listing\n"));
    EXPECT_EQ(record.keep_sides("x.stdout", "listing\n", "expected\n"),
              "both sides whole in the kept files: run-2/stdout (actual), expected/x.stdout (expected)");
    (void)record.failed("report\n");
    const fs::path folder = dir.path() / "golden_x";
    EXPECT_EQ(content(folder / "run-2" / "stdout"), "listing\n");
    EXPECT_EQ(content(folder / "expected" / "x.stdout"), "expected\n");
    EXPECT_FALSE(fs::exists(folder / "actual"));
}

// A test that passes leaves no folder, also none an earlier run of it left;
// one that fails keeps its own.
TEST(TestRecord, OnlyAFailedTestLeavesItsFolder) {
    const platform::TempDir dir = test_support::scratch_dir();
    const fs::path folder = dir.path() / "golden_x";
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "fails" : "passes");
        ASSERT_TRUE(platform::create_dirs(folder / "run-1").ok());
        {
            golden::TestRecord record("golden_x", golden::KeptPlace{dir.path()}, golden::UpdateMode::off);
            if (fails) {
                EXPECT_NE(record.failed("report\n"), "");
            }
        }
        EXPECT_EQ(fs::exists(folder / "report.txt"), fails);
        EXPECT_EQ(fs::exists(folder / "run-1"), false);
    }
}

}  // namespace
