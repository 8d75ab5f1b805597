#pragma once
// Folders that must not outlive the process even when it has to end at once
// (a second interrupt): each is listed while its owner holds it.

#include <cstdint>
#include <filesystem>

namespace platform {

class LiveFolder {
public:
    explicit LiveFolder(std::filesystem::path path);
    LiveFolder(LiveFolder&& other) noexcept;
    LiveFolder& operator=(LiveFolder&& other) noexcept;
    LiveFolder(const LiveFolder&) = delete;
    LiveFolder& operator=(const LiveFolder&) = delete;
    // Unlists the folder; removing it is its owner's business.
    ~LiveFolder();

private:
    void unlist();
    std::uint64_t id_ = 0;  // 0: nothing listed
};

// Removes every listed folder with everything in it, ignoring errors.
void remove_live_folders();

}  // namespace platform
