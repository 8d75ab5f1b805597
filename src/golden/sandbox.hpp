#pragma once
// The test's own home folder: fresh, unique, seeded with the host agent's
// settings file, and deleted with everything in it when dropped.

#include <filesystem>
#include <optional>
#include <source_location>
#include <string>

#include "platform/fs/live_folders.hpp"
#include "platform/fs/temp_dir.hpp"

namespace golden {

// A home's folder, listed from its creation until it is gone, so that a
// process ending at once (a second interrupt) still removes it. Dropping it
// removes the folder; one that stays is named on standard error.
class HomeFolder {
public:
    HomeFolder(platform::LiveFolder live, platform::TempDir dir) : live_(std::move(live)), dir_(std::move(dir)) {}
    HomeFolder(HomeFolder&&) noexcept = default;
    HomeFolder& operator=(HomeFolder&&) = delete;
    ~HomeFolder();
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    platform::LiveFolder live_;
    platform::TempDir dir_;
};

class SandboxHome {
public:
    explicit SandboxHome(HomeFolder folder) : folder_(std::move(folder)) {}
    SandboxHome(SandboxHome&&) noexcept = default;
    SandboxHome& operator=(SandboxHome&&) = delete;
    // First ends every process that the test's runs left running, which
    // could go on writing into the home; then removes the folder, or, while
    // the running test keeps its files, hands it to the test's record, which
    // removes it once they are kept.
    ~SandboxHome();
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    HomeFolder folder_;
};

// The one-line JSON of .claude/settings.json naming the tool.
std::string settings_text(const std::filesystem::path& tool_path);

// When no sandbox home can be made in the temporary folder, a note for the
// user naming that folder, the variable it comes from and why.
std::optional<std::string> temp_folder_note();

// A new sandbox home, or a failure of the calling test.
SandboxHome make_sandbox_home(std::source_location where = std::source_location::current());

}  // namespace golden
