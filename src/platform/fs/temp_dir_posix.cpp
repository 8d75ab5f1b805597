#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs/temp_dir.hpp"
#include "platform/system/env.hpp"

namespace platform {

namespace {

// The usual rule: TMPDIR when set and not empty.
std::optional<NativeString> tmpdir() {
    auto value = env_native(tmpdir_var.name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

}  // namespace

Result<std::filesystem::path> system_temp_dir() {
    const auto set = tmpdir();
    return detail::absolute_base(set ? std::filesystem::path(*set) : std::filesystem::path("/tmp"));
}

const std::vector<std::string>& system_temp_dir_variables() {
    static const std::vector<std::string> names{tmpdir_var.name};
    return names;
}

std::optional<std::string> system_temp_dir_variable() {
    if (tmpdir()) return tmpdir_var.name;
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
    return last_os_error(base);
}

}  // namespace platform
