#include "platform/process/exact_kill_linux.hpp"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/posix_fd.hpp"
#include "platform/process/proc_linux.hpp"

namespace platform::detail {

// The pidfd pins the process that has the pid when it is opened, and the
// start time read after that says that it is this one.
bool kill_exactly(pid_t pid, unsigned long long start) {
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
    const posix::Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (pidfd || errno != ENOSYS) {
        if (!pidfd) return false;
        if (!alive_since(pid, start)) return false;
        return ::syscall(SYS_pidfd_send_signal, pidfd.get(), SIGKILL, nullptr, 0) == 0;
    }
#endif
    // Without pidfds, a pid reused between the check and the signal is hit:
    // the window is a few instructions.
    return alive_since(pid, start) && ::kill(pid, SIGKILL) == 0;
}

bool alive_since(pid_t pid, unsigned long long start) {
    const auto now = process_stat(pid);
    return now && now->start == start && now->state != 'Z';
}

}  // namespace platform::detail
