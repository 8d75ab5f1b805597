#pragma once
// The files a failed test keeps (GOLDEN_ARTIFACTS, or Bazel's folder for a
// test's outputs): in <folder>/<test name>/, each run it made in order
// (run-1/, run-2/, ...: command.txt, status.txt, stdout, stderr, or error.txt
// for a run that could not be made), report.txt, home/ with what its
// sandbox home held when it ended, and left_out.txt for what it does not hold.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/error.hpp"
#include "platform/fs/copy_tree.hpp"
#include "platform/process/process.hpp"

namespace golden {

// One run as the test made it, and what came of it.
struct RecordedRun {
    platform::Command command;
    platform::Result<platform::RunResult> result;
};

// A file the test keeps besides its runs: its path in the test's folder,
// with "/" between folders, and its bytes.
struct KeptFile {
    std::string path;
    std::string bytes;
};

// GOLDEN_ARTIFACTS when set (empty: nothing is kept), else Bazel's
// TEST_UNDECLARED_OUTPUTS_DIR when set and not empty; made absolute.
std::optional<std::filesystem::path> kept_files_root();

// The command as a bash command line: the environment overrides, the names
// it removes (env -u), the program and its arguments, each in single quotes,
// and its input, when it is given one.
std::string command_text(const platform::Command& command);
// "exit code N", or the signal that ended the run, with a line end.
std::string status_text(const platform::ExitStatus& status);

// How much of a test's sandbox homes its folder keeps, all of them together:
// bytes of file data (a sparse file's holes stay holes and cost nothing) and
// entries. The runs' output and the compared sides are always kept whole.
inline constexpr std::uint64_t kept_home_bytes = 64 * 1024 * 1024;
inline constexpr std::uint64_t kept_home_entries = 10'000;

// Replaces `folder` with the test's files: report.txt first, ending with a
// line that says the keeping did not end, so that a folder a kill or a full
// disk cut short says so; then the runs, the files, the homes (links kept
// as links, within the budget above) and left_out.txt, which names each
// entry not kept and why; last report.txt again, ending with the line this
// gives back (with its line end) for the console's report too: "kept in",
// "partly kept in" with the first error and the entry it concerns, or "not
// kept in" when the folder could not be made.
std::string write_kept_files(const std::filesystem::path& folder, std::span<const RecordedRun> runs,
                             std::span<const std::filesystem::path> homes, std::span<const KeptFile> files,
                             std::string_view report);

}  // namespace golden
