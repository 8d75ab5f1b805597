#pragma once
// The test's own home folder: fresh, unique, seeded with the host agent's
// settings file, and deleted with everything in it when dropped.

#include <filesystem>
#include <source_location>
#include <string>

#include "platform/live_folders.hpp"
#include "platform/temp_dir.hpp"

namespace golden {

class SandboxHome {
public:
    SandboxHome(platform::LiveFolder live, platform::TempDir dir) : live_(std::move(live)), dir_(std::move(dir)) {}
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    // Listed from its creation until the folder is gone, so that a process
    // ending at once (a second interrupt) still removes it.
    platform::LiveFolder live_;
    platform::TempDir dir_;
};

// The one-line JSON of .claude/settings.json naming the tool.
std::string settings_text(const std::filesystem::path& tool_path);

// A new sandbox home, or a failure of the calling test.
SandboxHome make_sandbox_home(std::source_location where = std::source_location::current());

}  // namespace golden
