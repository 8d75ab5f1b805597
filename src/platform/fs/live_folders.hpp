#pragma once
// Folders that must not outlive the process even when it has to end at once
// (a second interrupt): each is listed while its owner holds it.

#include <cstdint>
#include <filesystem>

#include "platform/base/error.hpp"

namespace platform {

class LiveFolder {
public:
    explicit LiveFolder(std::filesystem::path path);
    // Creates exactly the folder `path` and lists it, both or neither before
    // remove_live_folders begins: a folder made while the process ends at
    // once is never left unlisted. Errors as create_dir_exclusive's.
    static Result<LiveFolder> create(const std::filesystem::path& path);
    LiveFolder(LiveFolder&& other) noexcept;
    LiveFolder& operator=(LiveFolder&& other) noexcept;
    LiveFolder(const LiveFolder&) = delete;
    LiveFolder& operator=(const LiveFolder&) = delete;
    // Unlists the folder; removing it is its owner's business.
    ~LiveFolder();

private:
    LiveFolder() = default;
    void unlist();
    std::uint64_t id_ = 0;  // 0: nothing listed
};

// Removes every listed folder with everything in it, ignoring errors. For a
// process that ends right after: no folder is listed or created through
// LiveFolder::create from then on (those calls wait for ever).
void remove_live_folders();

}  // namespace platform
