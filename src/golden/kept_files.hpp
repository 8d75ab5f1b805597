#pragma once
// The files a failed test keeps (GOLDEN_ARTIFACTS, or Bazel's folder for a
// test's outputs): in <folder>/<test name>/, each run it made in order
// (run-1/, run-2/, ...: command.txt, status.txt, stdout, stderr, or error.txt
// for a run that could not be made), report.txt, and home/ with what its
// sandbox home held when it ended.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/error.hpp"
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

// The command as a bash command line: the environment overrides, the
// program and its arguments, each in single quotes.
std::string command_text(const platform::Command& command);
// "exit code N", or the signal that ended the run, with a line end.
std::string status_text(const platform::ExitStatus& status);

// Copies a folder's tree; links are copied as links and never followed.
// Entries of other kinds (sockets, pipes) are left out and named in
// `left_out`. Goes on past what it cannot copy and gives the first error.
[[nodiscard]] platform::Status copy_tree(const std::filesystem::path& from,
                                         const std::filesystem::path& to, std::string& left_out);

// Replaces `folder` with the test's files. Goes on past what it cannot write
// and gives the first error.
[[nodiscard]] platform::Status write_kept_files(const std::filesystem::path& folder,
                                                std::span<const RecordedRun> runs,
                                                std::span<const std::filesystem::path> homes,
                                                std::span<const KeptFile> files,
                                                std::string_view report);

}  // namespace golden
