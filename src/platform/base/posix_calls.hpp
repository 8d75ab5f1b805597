#pragma once
// The system calls whose failures no ordinary run can bring about, or between
// which only another process can step in, reached through a table that tests
// may swap to inject a failure or a change. Always compiled in;
// only tests change it. Only the platform's POSIX files and their tests
// include this.

#include <poll.h>
#include <sys/types.h>

#include <cstddef>

namespace platform::detail {

struct PosixCalls {
    ssize_t (*read)(int fd, void* buf, std::size_t count);
    int (*poll)(pollfd* fds, nfds_t count, int timeout_ms);
    // Opens an existing entry: never creates, so no mode is given.
    int (*openat)(int dir_fd, const char* path, int flags);
};

// The table in use; by default the system's own functions.
PosixCalls& posix_calls();

}  // namespace platform::detail
