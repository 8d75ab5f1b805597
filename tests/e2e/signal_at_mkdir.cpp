// Loaded into the suite with LD_PRELOAD: its first new entry, once made, is
// followed at once by SIGTERM, as a user's interrupt in the program's first
// milliseconds would be. The entry is a folder, or the file with no name by
// which the start-up checks the temporary folder.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdarg>

namespace {

std::atomic<bool> sent{false};

void interrupt_once() {
    if (!sent.exchange(true)) ::raise(SIGTERM);
}

template <class Open>
int open_then_interrupt(const char* name, const char* path, int flags, va_list args) {
    static const auto real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, name));
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    // A mode follows only when the call makes a file.
    const mode_t mode = ((flags & O_CREAT) != 0 || unnamed) ? static_cast<mode_t>(va_arg(args, int)) : 0;
    const int fd = real(path, flags, mode);
    if (fd >= 0 && unnamed) interrupt_once();
    return fd;
}

}  // namespace

extern "C" int mkdir(const char* path, mode_t mode) {
    using Mkdir = int (*)(const char*, mode_t);
    static const auto real = reinterpret_cast<Mkdir>(::dlsym(RTLD_NEXT, "mkdir"));
    const int made = real(path, mode);
    if (made == 0) interrupt_once();
    return made;
}

using Open = int (*)(const char*, int, ...);

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = open_then_interrupt<Open>("open", path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = open_then_interrupt<Open>("open64", path, flags, args);
    va_end(args);
    return fd;
}
