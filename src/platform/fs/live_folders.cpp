/*
 * Keeps one process-wide table of folder paths under a mutex, keyed by a growing id. A LiveFolder
 * holds only its id and erases that entry when destroyed or assigned over, while
 * remove_live_folders walks whatever is still in the table.
 */
#include "platform/fs/live_folders.hpp"

#include <map>
#include <mutex>
#include <utility>

#include "platform/fs/files.hpp"
#include "platform/fs/remove_tree.hpp"

namespace platform {
namespace {

// Never destroyed: the process may be ending while it is read.
struct Listing {
    std::mutex mutex;
    std::uint64_t last_id = 0;
    std::map<std::uint64_t, std::filesystem::path> folders;
};

Listing& listing() {
    static Listing* instance = new Listing;
    return *instance;
}

}  // namespace

LiveFolder::LiveFolder(std::filesystem::path path) {
    Listing& l = listing();
    std::lock_guard lock(l.mutex);
    // Ids start at 1, which leaves 0 free to mean that nothing is listed.
    id_ = ++l.last_id;
    l.folders.emplace(id_, std::move(path));
}

Result<LiveFolder> LiveFolder::create(const std::filesystem::path& path) {
    Listing& l = listing();
    std::lock_guard lock(l.mutex);
    if (Status made = create_dir_exclusive(path); !made) return made.error();
    LiveFolder listed;
    listed.id_ = ++l.last_id;
    l.folders.emplace(listed.id_, path);
    return listed;
}

// The source is left with 0, so its destructor cannot erase the entry that has moved here.
LiveFolder::LiveFolder(LiveFolder&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

LiveFolder& LiveFolder::operator=(LiveFolder&& other) noexcept {
    if (this != &other) {
        // Without this the old id would be overwritten and its entry would stay listed.
        unlist();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

LiveFolder::~LiveFolder() { unlist(); }

void LiveFolder::unlist() {
    if (id_ == 0) return;
    Listing& l = listing();
    std::lock_guard lock(l.mutex);
    l.folders.erase(id_);
    id_ = 0;
}

void remove_live_folders() {
    Listing& l = listing();
    // Kept locked: the process ends next, and nothing may be made meanwhile.
    l.mutex.lock();
    for (const auto& [id, path] : l.folders) remove_tree_quietly(path);
}

}  // namespace platform
