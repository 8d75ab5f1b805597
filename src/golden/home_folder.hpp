#pragma once
// A sandbox home's folder, listed from its creation until it is gone, so that
// a process ending at once (a second interrupt) still removes it.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/base/error.hpp"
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

// The folder the sandbox homes are made in: Bazel's for the test, else the
// system's temporary folder; with the variable that names it, when one does.
struct HomesFolder {
    std::filesystem::path path;
    std::optional<std::string> variable;
};
platform::Result<HomesFolder> homes_folder();

// A new empty folder where the sandbox homes are made, listed as they are:
// a sandbox home's, or a copy of one.
[[nodiscard]] platform::Result<HomeFolder> make_home_folder();

}  // namespace golden
