#pragma once
// POSIX file descriptors and directory streams; only the *_posix.cpp files
// include this.

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/base/error.hpp"
#include "platform/base/unique_handle.hpp"

namespace platform::posix {

struct FdTraits {
    using type = int;
    static constexpr int invalid() { return -1; }
    static bool valid(int fd) { return fd >= 0; }
    static bool close(int fd) { return ::close(fd) == 0; }
};
// One owner per descriptor. A negative value counts as empty.
using Fd = UniqueHandle<FdTraits>;

struct DirTraits {
    using type = DIR*;
    static constexpr DIR* invalid() { return nullptr; }
    static bool valid(DIR* dir) { return dir != nullptr; }
    static bool close(DIR* dir) { return ::closedir(dir) == 0; }
};
using Dir = UniqueHandle<DirTraits>;

// Writes all of `bytes`, going on after interrupted and partial writes.
inline Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_os_error();
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return ok_status();
}

}  // namespace platform::posix
