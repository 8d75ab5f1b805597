#pragma once
// The entries of an open folder, for the POSIX files that walk trees
// (removal, copy); only they include this.

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.hpp"
#include "platform/base/posix_fd.hpp"

namespace platform::posix {

// One entry of a folder as its listing gives it: its name, and its type
// (DT_DIR, DT_REG, ...) or DT_UNKNOWN where the file system gives none.
struct FolderEntry {
    std::string name;
    unsigned char type;
};

// The entries of the open folder `dir_fd` but "." and "..", read to the end
// before the caller changes anything; `dir_fd` stays open. It is read from
// where it stands, so the caller passes a folder it has just opened. Read
// straight from the descriptor: a stream over a copy of it would cost a dup,
// two fcntl, a stat and a close for each folder of a tree.
inline Result<std::vector<FolderEntry>> folder_entries(int dir_fd) {
    std::vector<FolderEntry> entries;
    alignas(dirent64) char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::getdents64(dir_fd, buffer, sizeof buffer);
        if (got < 0) return last_os_error();
        if (got == 0) return entries;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") entries.push_back({std::string(name), entry->d_type});
        }
    }
}

}  // namespace platform::posix
