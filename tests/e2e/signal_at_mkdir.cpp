// Loaded into the suite with LD_PRELOAD: its first folder, once made, is
// followed at once by SIGTERM, as a user's interrupt in the program's first
// milliseconds would be.

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>

extern "C" int mkdir(const char* path, mode_t mode) {
    using Mkdir = int (*)(const char*, mode_t);
    static const auto real = reinterpret_cast<Mkdir>(::dlsym(RTLD_NEXT, "mkdir"));
    static std::atomic<bool> sent{false};
    const int made = real(path, mode);
    if (made == 0 && !sent.exchange(true)) ::raise(SIGTERM);
    return made;
}
