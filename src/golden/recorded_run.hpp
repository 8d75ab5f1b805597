#pragma once
// One run as the test made it, and the texts that tell it: its command as a
// bash command line and how it ended.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/base/error.hpp"
#include "platform/process/process.hpp"

namespace golden {

struct RecordedRun {
    platform::Command command;
    platform::Result<platform::RunResult> result;
    // A copy of its sandbox home as it was just before the run, while the
    // test lasts; none when there is none, and then why, when there was a home.
    std::optional<std::filesystem::path> home_before = {};
    std::string home_before_left_out = {};
};

// The command as a bash command line: the environment overrides, the names
// it removes (env -u), the program and its arguments, each in single quotes,
// and its input, when it is given one.
std::string command_text(const platform::Command& command);
// "exit code N", or the signal that ended the run, with a line end.
std::string status_text(const platform::ExitStatus& status);
// The same as the kept files' status.txt holds it: with the line end of the
// system's text files, as the replay scripts write theirs.
std::string status_file_text(const platform::ExitStatus& status);

}  // namespace golden
