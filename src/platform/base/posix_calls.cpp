#include "platform/base/posix_calls.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace platform::detail {

namespace {

int open_existing(int dir_fd, const char* path, int flags) { return ::openat(dir_fd, path, flags); }

}  // namespace

PosixCalls& posix_calls() {
    static PosixCalls calls{::read, ::poll, open_existing};
    return calls;
}

}  // namespace platform::detail
