#pragma once
// The owner of a POSIX file descriptor; only the *_posix.cpp files include this.

#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "error.hpp"

namespace platform::posix {

// One owner per descriptor. A negative value counts as empty.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (*this) ::close(fd_);
        fd_ = -1;
    }
    // Closes now and tells whether that worked, for callers that must know;
    // errno holds the reason when it did not.
    bool close() {
        const bool closed = !*this || ::close(fd_) == 0;
        fd_ = -1;
        return closed;
    }

private:
    int fd_ = -1;
};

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
