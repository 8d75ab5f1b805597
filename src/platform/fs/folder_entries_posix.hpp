#pragma once
// The names in an open folder, for the POSIX files that walk trees (removal,
// copy); only they include this.

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.hpp"
#include "platform/base/posix_fd.hpp"

namespace platform::posix {

// The names in the open folder `dir_fd` but "." and "..", read to the end
// before the caller changes anything; `dir_fd` stays open and unmoved.
inline Result<std::vector<std::string>> entry_names(int dir_fd) {
    Fd copy(::dup(dir_fd));
    if (!copy) return last_os_error();
    const Dir dir(::fdopendir(copy.get()));
    if (!dir) return last_os_error();
    (void)copy.release();  // fdopendir has taken it over
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) return last_os_error();
            return names;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
}

}  // namespace platform::posix
