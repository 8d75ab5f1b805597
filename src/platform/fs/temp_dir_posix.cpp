#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/fs/temp_dir.hpp"

namespace platform {

Result<std::filesystem::path> system_temp_dir() {
    // The usual rule: TMPDIR when set and not empty, else /tmp.
    const char* tmpdir = std::getenv("TMPDIR");
    std::filesystem::path base = (tmpdir && *tmpdir) ? tmpdir : "/tmp";
    return detail::absolute_base(std::move(base));
}

const std::vector<std::string>& system_temp_dir_variables() {
    static const std::vector<std::string> names{"TMPDIR"};
    return names;
}

std::optional<std::string> system_temp_dir_variable() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir && *tmpdir) return "TMPDIR";
    return std::nullopt;
}

Status check_can_make_in(const std::filesystem::path& base) {
    const int fd = ::open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return ok_status();
    }
    // A file system without unnamed files (or an older kernel, which takes
    // the flag for O_DIRECTORY) is asked with a folder.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return detail::check_with_folder(base);
    return last_os_error().with_path(base);
}

}  // namespace platform
