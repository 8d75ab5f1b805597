/*
 * Reads whole files into strings and creates single folders through POSIX calls, with errno turned
 * into error values. Both readers hold the descriptor in an Fd and loop until read returns 0; the
 * bounded one first checks the type and size, then the running total after each chunk.
 */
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
            // A signal interrupted the call before it read a byte, so trying again loses nothing.
            if (errno == EINTR) continue;
            return last_os_error(path);  // EISDIR for a folder
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    return data;
}

namespace {

// Each phrase fits between "it is" and "not a regular file" in the refusal.
const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "neither a file nor a folder";
}

}  // namespace

Result<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
    // O_NONBLOCK: a named pipe opens at once instead of waiting for a writer.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return last_os_error(path);
    struct stat info {};
    // Asking the descriptor, not the path, ensures the file checked is the one read, even if the
    // path is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0) return last_os_error(path);
    if (!S_ISREG(info.st_mode)) return not_a_regular_file(path, kind_of(info.st_mode));
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > max_bytes) return over_the_bound(path, size, max_bytes);
    std::string data;
    // The bound check comes first, so this never asks for more than max_bytes.
    data.reserve(static_cast<std::size_t>(size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_os_error(path);
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
        // It grew while it was read.
        if (data.size() > max_bytes) return over_the_bound(path, data.size(), max_bytes);
    }
    return data;
}

Status create_dir_exclusive(const std::filesystem::path& path) {
    // The process umask narrows 0777. One mkdir both tests and creates, leaving no gap for another
    // process.
    if (::mkdir(path.c_str(), 0777) != 0) return last_os_error(path);
    return ok_status();
}

}  // namespace platform
