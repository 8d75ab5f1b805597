#include <fcntl.h>
#include <unistd.h>

#include "platform/base/posix_fd.hpp"
#include "platform/fs/output_file.hpp"

namespace platform {

Result<OutputFile> OutputFile::create(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return last_os_error().with_path(path);
    return OutputFile(fd);
}

Status OutputFile::write(std::string_view bytes) {
    return posix::write_all(static_cast<int>(file_.get()), bytes);
}

bool OutputFile::NativeFile::close(type file) { return posix::FdTraits::close(static_cast<int>(file)); }

}  // namespace platform
