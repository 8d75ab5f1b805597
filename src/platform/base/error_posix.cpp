#include <cerrno>
#include <cstring>

#include "platform/base/error.hpp"

namespace platform {

Error os_error(std::int64_t code) {
    Error e;
    e.kind = kind_from_errno(static_cast<int>(code));
    e.os_code = code;
    char buf[256] = {};
    // The GNU form may return a static string instead of filling buf.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    e.message = strerror_r(static_cast<int>(code), buf, sizeof buf);
#else
    if (strerror_r(static_cast<int>(code), buf, sizeof buf) == 0) e.message = buf;
    else e.message = "Unknown error " + std::to_string(code);
#endif
    return e;
}

Error last_os_error() { return os_error(errno); }

}  // namespace platform
