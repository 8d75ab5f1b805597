// The suite program where its package is not where it was built for: a copy
// of the package elsewhere runs with the copy's own files and says which root
// it uses; a suite whose package is nowhere names every place it looked, once,
// on standard error, and its tests fail; one in place says nothing there.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/files.hpp"
#include "platform/process/process.hpp"
#include "platform/text/text.hpp"
#include "support/case_name.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path moved_root = MOVED_ROOT;
const fs::path moved_suite = MOVED_SUITE_PROGRAM;

// No runfiles of a surrounding Bazel: an empty value counts as unset.
platform::Result<platform::RunResult> run_suite(const fs::path& program, const std::vector<std::string>& args) {
    platform::Command command{program};
    for (const auto& a : args) command.arg(a);
    for (const char* var : {"RUNFILES_DIR", "TEST_SRCDIR", "RUNFILES_MANIFEST_FILE"}) command.env_text(var, "");
    return platform::run_command(command);
}

std::string nowhere_note() {
    const std::string lacks = ": no tests/golden/drel, no target/debug/drel.exe\n";
    return "note: no place holds this suite's package (tests/golden/drel and target/debug/drel.exe); it looked "
           "at:\n"
           "  " + platform::path_to_utf8(fs::path(moved_suite).make_preferred().parent_path().parent_path()) +
           " (the package this suite program is in)" + lacks + "  " + platform::path_to_utf8(moved_root) +
           " (the root this suite was built for)" + lacks +
           "The tests use the root it was built for. A suite finds its package when it is installed as "
           "<root>/tests/golden_drel, and under Bazel in its runfiles.\n";
}

struct NoteCase {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    int status;
    bool nowhere;  // the note is the whole of standard error; else standard error is empty
    std::string in_report;
};

class PackageNowhere : public testing::TestWithParam<NoteCase> {};

TEST_P(PackageNowhere, IsNotedOnceAtStart) {
    const NoteCase& c = GetParam();
    ASSERT_FALSE(fs::exists(moved_root)) << moved_root;
    auto result = run_suite(fs::path(c.program), c.args);
    ASSERT_TRUE(result.ok()) << result.error().diagnostic();
    const platform::RunResult& run = result.value();
    EXPECT_EQ(platform::run_exit_code(run), c.status) << run.stdout_bytes << run.stderr_bytes.text();
    EXPECT_EQ(run.stderr_bytes, c.nowhere ? nowhere_note() : "");
    EXPECT_NE(run.stdout_bytes.text().find(c.in_report), std::string::npos) << run.stdout_bytes.text();
    EXPECT_EQ(run.stdout_bytes.text().find("note:"), std::string::npos) << run.stdout_bytes.text();
}

INSTANTIATE_TEST_SUITE_P(
    Table, PackageNowhere,
    testing::Values(
        NoteCase{"moved_package_run", MOVED_SUITE_PROGRAM, {"--exact", "golden_setup"}, 101, true,
                 "test golden_setup ... FAILED\n"},
        NoteCase{"moved_package_list", MOVED_SUITE_PROGRAM, {"--list"}, 0, true, "golden_setup: test\n"},
        NoteCase{"package_in_place", SUITE_PROGRAM, {"--list"}, 0, false, "golden_setup: test\n"}),
    test_support::CaseName{});

// The suite, its drel and its golden files copied to a folder whose name holds
// a blank, a quote, a $ and a letter beyond ASCII, as a user unpacks a
// package: its own files are read, not those of the root it was built for,
// which is there too.
TEST(PackageCopy, RunsWithItsOwnFilesAndNamesItsRoot) {
    const platform::TempDir scratch = test_support::scratch_dir();
    const fs::path root = scratch.path() / platform::path_from_utf8("pkg it's $HOME \xC3\xA9");
    const fs::path suite = root / "tests" / fs::path(SUITE_PROGRAM).filename();
    fs::create_directories(root / "tests/golden");
    fs::create_directories(root / "target/debug");
    fs::copy_file(SUITE_PROGRAM, suite);
    fs::copy_file(DREL_PROGRAM, root / "target/debug/drel.exe");
    fs::copy(GOLDEN_SOURCE, root / "tests/golden/drel", fs::copy_options::recursive);

    auto passed = run_suite(suite, {"--exact", "golden_setup"});
    ASSERT_TRUE(passed.ok()) << passed.error().diagnostic();
    EXPECT_EQ(platform::run_exit_code(passed.value()), 0) << passed.value().stdout_bytes.text();
    const std::string& note = passed.value().stderr_bytes.text();
    const std::string head = "note: the package root is ";
    const std::string tail = " (the package this suite program is in); this suite was built for " +
                             platform::path_to_utf8(fs::path(SUITE_ROOT)) + "\n";
    ASSERT_TRUE(note.starts_with(head) && note.ends_with(tail)) << note;
    // The system may spell the folder otherwise (a drive's case, a temporary folder's long name).
    EXPECT_TRUE(fs::equivalent(platform::path_from_utf8(note.substr(head.size(), note.size() - head.size() - tail.size())),
                               root))
        << note;

    // The copy's golden file, changed, fails the test: it is the one read.
    ASSERT_TRUE(platform::write_file(root / "tests/golden/drel/setup.exitcode", "7\n").ok());
    auto failed = run_suite(suite, {"--exact", "golden_setup"});
    ASSERT_TRUE(failed.ok()) << failed.error().diagnostic();
    EXPECT_EQ(platform::run_exit_code(failed.value()), 101);
    EXPECT_NE(failed.value().stdout_bytes.text().find("exit code mismatch for setup"), std::string::npos)
        << failed.value().stdout_bytes.text();
}

}  // namespace
