#include <cerrno>
#include <cstring>

#include "platform/base/error.hpp"

namespace platform {

Error os_error(std::int64_t code, std::optional<std::filesystem::path> path) {
    char buf[256] = {};
    // The GNU form may return a static string instead of filling buf.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    std::string message = strerror_r(static_cast<int>(code), buf, sizeof buf);
#else
    std::string message =
        strerror_r(static_cast<int>(code), buf, sizeof buf) == 0 ? std::string(buf) : "Unknown error " + std::to_string(code);
#endif
    return Error(kind_from_errno(static_cast<int>(code)), code, std::move(message), std::move(path));
}

Error last_os_error() { return os_error(errno); }

Error last_os_error(const std::filesystem::path& path) {
    const int code = errno;
    return os_error(code, path);
}

}  // namespace platform
