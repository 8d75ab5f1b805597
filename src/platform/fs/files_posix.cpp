#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/posix_fd.hpp"
#include "platform/fs/files.hpp"

namespace platform {

using posix::Fd;

const char* null_device() { return "/dev/null"; }

Result<std::string> read_file(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return last_os_error(path);
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_os_error(path);  // EISDIR for a folder
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    return data;
}

Status create_dir_exclusive(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0777) != 0) return last_os_error(path);
    return ok_status();
}

}  // namespace platform
