#pragma once
// A sandbox home's folder, listed from its creation until it is gone, so that
// a process ending at once (a second interrupt) still removes it.

#include <filesystem>

#include "platform/fs/live_folders.hpp"
#include "platform/fs/temp_dir.hpp"

namespace golden {

// Dropping it removes the folder; one that stays is named on standard error.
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

}  // namespace golden
