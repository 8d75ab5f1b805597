// Notes on standard error that tell a user what the run is using: written
// once per run and only when they matter, never into the report, and never
// in place of a failure's own text.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/base/error.hpp"
#include "platform/fs/temp_dir.hpp"
#include "suite_fixture.hpp"
#include "support/case_name.hpp"
#include "support/scratch.hpp"
#include "support/text.hpp"

namespace {

namespace fs = std::filesystem;
using namespace suite_fixture;

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Paths as the notes show them, with either separator.
std::string slashed(std::string text) { return test_support::replace_all(std::move(text), "\\", "/"); }

TEST(RunNotes, PlainRunWritesNone) {
    const SuiteRun run = run_suite({});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
}

struct ToolNoteCase {
    const char* name;
    bool other_tool;  // DREL_BINARY names a copy of the tool; else the default, as `default_as` gives it
    std::string default_as;
    std::vector<std::string> args;
    bool noted;
};

class ToolNote : public testing::TestWithParam<ToolNoteCase> {};

// DREL_BINARY is noted once when it matters: another tool than the default
// one, and a pipeline test, which runs the default one all the same.
TEST_P(ToolNote, NamesTheDirectAndThePipelineToolWhenTheyDiffer) {
    const ToolNoteCase& c = GetParam();
    const platform::TempDir other_dir = test_support::scratch_dir();
    const fs::path other = other_dir.path() / "other-drel.exe";
    fs::copy_file(FAKE_DREL, other);
    const std::string tool = c.other_tool ? other.string() : c.default_as;
    const SuiteRun run = run_suite({.drel_binary = tool, .args = c.args});
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string note = "note: DREL_BINARY is set: the tests start \"" + slashed(tool) +
                             "\" directly, but the pipeline tests pipe their message through bash into \"" +
                             slashed(default_tool) + "\"\n";
    if (c.noted) {
        EXPECT_EQ(slashed(run.err), note);
    } else {
        EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(count(run.out, "note:"), 0u) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToolNote,
    testing::Values(
        ToolNoteCase{"another tool with the pipeline tests", true, "", {}, true},
        ToolNoteCase{"another tool without a pipeline test", true, "", {"--exact", "golden_setup", "golden_list_empty"},
                     false},
        ToolNoteCase{"the default tool", false, default_tool, {}, false},
        ToolNoteCase{"the default tool by another path", false,
                     (fixture_root / "target" / "." / "debug" / "drel.exe").string(), {}, false}),
    test_support::CaseName());

TEST(RunNotes, UnusableTemporaryFolderIsNamedWithItsVariableOnce) {
    const platform::TempDir scratch = test_support::scratch_dir();
    const fs::path missing = scratch.path() / "missing";
    // The first the system reads; the others are set too, so none of them
    // names a usable folder.
    const std::string variable = platform::system_temp_dir_variables().front();
    const SuiteRun run = run_suite({.env = {{"TMPDIR", missing.string()},
                                            {"TMP", missing.string()},
                                            {"TEMP", missing.string()}}});
    EXPECT_EQ(run.status, 101) << run.out;
    const std::string note = "note: the sandbox homes cannot be made in \"" + missing.string() +
                             "\", which " + variable + " names: " + platform::os_error(ENOENT).display() +
                             "; set " + variable + " to a folder that exists and can be written\n";
    EXPECT_EQ(count(run.err, note), 1u) << run.err;
    EXPECT_EQ(count(run.err, "note:"), 1u) << run.err;

    // Each test fails with the error alone, as it would without the note.
    const std::string diagnostic = platform::os_error(ENOENT, missing / ".tmp").diagnostic();
    const std::string failure = "unexpected error: " + diagnostic.substr(0, diagnostic.find(".tmp") + 4);
    for (const auto& name : test_names)
        EXPECT_NE(run.out.find("test " + name + " ... FAILED\n"), std::string::npos) << name << run.out;
    EXPECT_EQ(count(run.out, failure), test_names.size()) << run.out;
    EXPECT_EQ(count(run.out, variable), 0u) << run.out;
}

}  // namespace
