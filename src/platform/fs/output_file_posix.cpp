#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/posix_fd.hpp"
#include "platform/fs/output_file.hpp"

namespace platform {

Result<OutputFile> OutputFile::create(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return last_os_error(path);
    return OutputFile(fd);
}

Result<OutputFile> OutputFile::create_named(const std::filesystem::path& path) {
    // Without O_NONBLOCK, opening a named pipe for writing waits for a reader,
    // for ever if none comes, and no interrupt ends that wait.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int code = errno;
        struct stat info {};
        if (code == ENXIO && ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode))
            return os_error_in_words(code, "it is a named pipe that no process reads from", path);
        return os_error(code, path);
    }
    OutputFile file(fd);
    // The writes wait for a pipe's reader as ever.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) return last_os_error(path);
    return file;
}

Status OutputFile::write(std::string_view bytes) {
    return posix::write_all(static_cast<int>(file_.get()), bytes);
}

bool OutputFile::NativeFile::close(type file) { return posix::FdTraits::close(static_cast<int>(file)); }

}  // namespace platform
