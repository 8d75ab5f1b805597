#pragma once
// The variables the suite reads itself, each a row of the runner's kind
// (harness/variables.hpp), read from the process environment in their
// native form: `row.read(platform::env_native)`. The table goes to the
// runner for its usage text.

#include <cstddef>
#include <optional>
#include <string_view>

#include "harness/cli/variables.hpp"

namespace golden {

using harness::Variable;

// The tool that the direct runs start instead of the default one.
inline constexpr Variable<harness::PathReader> tool_var{
    "DREL_BINARY", &harness::native_path,
    "the drel that tests run directly; by default, and always in the pipeline tests, the "
    "package's target/debug/drel.exe"};
// Where each failed test keeps its runs, its report and its sandbox home.
inline constexpr Variable<harness::PathReader> artifacts_var{
    "GOLDEN_ARTIFACTS", &harness::native_path,
    "a folder where each failed test keeps its runs, its failure report and its sandbox home, "
    "in a folder named after the test; unset, Bazel's TEST_UNDECLARED_OUTPUTS_DIR"};
// Whether golden files are compared with the runs, written from them, only
// checked (what would be written is shown, and nothing is), or reviewed: each
// change shown after the run and written when the person accepts it.
enum class UpdateMode { off, write, check, review };

// On, as a switch is; "check" asks for the dry run, "review" for the prompts.
struct UpdateModeReader {
    std::string_view usage;

    template <class String>
    UpdateMode read(std::string_view, const std::optional<String>& value) const {
        if (!harness::on_off.read({}, value)) return UpdateMode::off;
        if (is_word(*value, "check")) return UpdateMode::check;
        if (is_word(*value, "review")) return UpdateMode::review;
        return UpdateMode::write;
    }

    // Native text of either width, compared unit by unit with the ASCII word.
    template <class String>
    static bool is_word(const String& value, std::string_view word) {
        bool same = value.size() == word.size();
        for (std::size_t i = 0; same && i < word.size(); ++i)
            same = static_cast<unsigned long>(value[i]) == static_cast<unsigned char>(word[i]);
        return same;
    }
};

inline constexpr UpdateModeReader update_mode_reader{
    "set to any value other than \"0\" (an empty value included); set to \"check\", nothing is "
    "written: the changes are shown, and the run fails when there is one; set to \"review\" (in a "
    "terminal), each change is shown after the run and written only when accepted"};

// Golden files written from the runs instead of compared with them.
inline constexpr Variable<UpdateModeReader> update_var{
    "GOLDEN_UPDATE", &update_mode_reader,
    "the golden files rewritten from what the tool did instead of compared (the other checks "
    "still judge)"};

// How many times an update runs each test: a golden file is written only
// when every run gave the same.
inline constexpr Variable<harness::CheckedReader<std::size_t>> update_runs_var{
    "GOLDEN_UPDATE_RUNS", &harness::positive_integer,
    "how many times an update (GOLDEN_UPDATE) runs each test, 2 when not set; a golden file is "
    "written only when every run gave the same"};
// The golden files an update writes, when it is to write only some.
inline constexpr Variable<harness::TextReader> update_files_var{
    "GOLDEN_UPDATE_FILES", &harness::utf8_text,
    "with GOLDEN_UPDATE=1, only these golden files are written, named as in the golden folder and "
    "separated by commas (list_empty.stdout,setup.exitcode); the other changes are named and kept"};
// Golden files that no test of a whole run read, removed by an update.
inline constexpr Variable<harness::SwitchReader> remove_unused_var{
    "GOLDEN_REMOVE_UNUSED", &harness::on_off,
    "an update of the whole suite (GOLDEN_UPDATE=1 or review) removes the golden files no test read"};

// Bazel sets these for a test; the usage text leaves them out.
// Its folder for a test's files, used when artifacts_var is not set.
inline constexpr Variable<harness::PathReader> bazel_outputs_var{
    "TEST_UNDECLARED_OUTPUTS_DIR", &harness::native_path,
    "Bazel's folder for the files a test leaves", false};
// The test's own temporary folder, which Bazel empties before the test and
// keeps apart from every other test's.
inline constexpr Variable<harness::PathReader> bazel_tmp_var{
    "TEST_TMPDIR", &harness::native_path, "Bazel's temporary folder for a test", false};

// Bazel's runfiles of a test, where the suite looks first for its package
// (package.hpp).
inline constexpr Variable<harness::PathReader> runfiles_dir_var{
    "RUNFILES_DIR", &harness::native_path, "Bazel's runfiles tree of a test", false};
inline constexpr Variable<harness::PathReader> test_srcdir_var{
    "TEST_SRCDIR", &harness::native_path, "Bazel's runfiles tree of a test, by its older name", false};
inline constexpr Variable<harness::PathReader> runfiles_manifest_var{
    "RUNFILES_MANIFEST_FILE", &harness::native_path, "Bazel's runfiles manifest, where it lays no tree",
    false};
inline constexpr Variable<harness::PathReader> test_workspace_var{
    "TEST_WORKSPACE", &harness::native_path, "the name of the test's Bazel workspace", false};
// The label of the test Bazel runs ("//pkg:name"), which names its logs' folder.
inline constexpr Variable<harness::TextReader> bazel_target_var{
    "TEST_TARGET", &harness::utf8_text, "the label of the test Bazel runs", false};

inline constexpr harness::VariableRow suite_variables[] = {
    tool_var.row(),         artifacts_var.row(),         update_var.row(),
    update_runs_var.row(),  update_files_var.row(),      remove_unused_var.row(),
    bazel_outputs_var.row(), bazel_tmp_var.row(),        runfiles_dir_var.row(),
    test_srcdir_var.row(),  runfiles_manifest_var.row(), test_workspace_var.row(),
    bazel_target_var.row(),
};

}  // namespace golden
