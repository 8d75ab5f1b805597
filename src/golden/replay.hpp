#pragma once
// The script in the folder of a failed test that makes its runs again: in a
// new temporary folder it makes a sandbox home seeded as the test seeded its
// own (from seed/ beside the script), runs the test's runs in order with the
// variables that named the test's home naming this one, each on the home as
// it was before that run in the test (run-N/home/, where it was kept), keeps
// each run's status and streams beside the home, says for each run whether
// they are the kept ones, and ends 0 only when all are. It writes nothing
// outside that folder. replay.sh for bash; on Windows replay.cmd for cmd.exe.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "golden/recorded_run.hpp"
#include "platform/base/error.hpp"
#include "platform/process/process.hpp"

namespace golden {

// "replay.sh", or "replay.cmd" on Windows.
std::string_view replay_script_name();

// The script for these runs of the test, whose sandbox homes were `homes`.
std::string replay_script(std::string_view test_name, std::span<const RecordedRun> runs,
                          std::span<const std::filesystem::path> homes);

// Writes the script and seed/, the home as the test began it, into `folder`.
[[nodiscard]] platform::Status write_replay(const std::filesystem::path& folder, std::string_view test_name,
                                            std::span<const RecordedRun> runs,
                                            std::span<const std::filesystem::path> homes);

// The command that runs a script written by write_replay: bash, or cmd.exe.
platform::Command replay_command(const std::filesystem::path& script);

}  // namespace golden
