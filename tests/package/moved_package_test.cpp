// A suite whose package root is gone (the package moved after the build)
// says on standard error how to get a working suite; one whose package is in
// place says nothing there.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/process.hpp"
#include "platform/text/text.hpp"
#include "support/case_name.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path moved_root = MOVED_ROOT;

std::string moved_note() {
    return "note: " + platform::path_to_utf8(moved_root / "tests/golden/drel") +
           " does not exist; this suite was built for the package at " +
           platform::path_to_utf8(moved_root) +
           ". If the package has moved, build the suite again for its new folder: configure with "
           "-DGOLDEN_PACKAGE_ROOT=<folder> (-DCMAKE_INSTALL_PREFIX=<folder> for an installed "
           "package).\n";
}

struct NoteCase {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    int status;
    bool moved;  // the note is the whole of standard error; else standard error is empty
    std::string in_report;
};

class MissingPackage : public testing::TestWithParam<NoteCase> {};

TEST_P(MissingPackage, IsNotedOnceAtStart) {
    const NoteCase& c = GetParam();
    ASSERT_FALSE(fs::exists(moved_root)) << moved_root;
    platform::Command command{fs::path(c.program)};
    for (const auto& a : c.args) command.arg(a);
    auto result = platform::run_command(command);
    ASSERT_TRUE(result.ok()) << result.error().diagnostic();
    const platform::RunResult& run = result.value();
    EXPECT_EQ(platform::run_exit_code(run), c.status) << run.stdout_bytes << run.stderr_bytes;
    EXPECT_EQ(run.stderr_bytes, c.moved ? moved_note() : "");
    EXPECT_NE(run.stdout_bytes.find(c.in_report), std::string::npos) << run.stdout_bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MissingPackage,
    testing::Values(
        NoteCase{"moved_package_run", MOVED_SUITE_PROGRAM, {"--exact", "golden_setup"}, 101, true,
                 "test golden_setup ... FAILED\n"},
        NoteCase{"moved_package_list", MOVED_SUITE_PROGRAM, {"--list"}, 0, true,
                 "golden_setup: test\n"},
        NoteCase{"package_in_place", SUITE_PROGRAM, {"--list"}, 0, false, "golden_setup: test\n"}),
    test_support::CaseName{});

}  // namespace
