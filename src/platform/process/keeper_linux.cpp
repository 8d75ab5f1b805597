#include "platform/process/keeper_posix.hpp"

#include <sys/uio.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "platform/process/launch_posix.hpp"

namespace platform::detail {
namespace {

// What a keeper tells the suite, in this order: started or not_started;
// the child's status (exited or killed_by); then idle, with the status,
// when the child left nothing, or, told to release the child, holding or
// ended; told to end, ended. An idle keeper waits for another run.
enum Said : std::int32_t { started = 1, not_started, exited, killed_by, holding, ended, idle };
struct Wire {
    std::int32_t said;
    std::int32_t value;  // a pid, an errno, an exit code, a signal, or a count
};

// What the suite tells a keeper, one byte each. A hang-up counts as `end`:
// the suite has gone. An idle keeper, and the spawner, are told `start`
// with a request (below), or `end`.
constexpr char ask_start = 's';
constexpr char ask_terminate = 't';
constexpr char ask_release = 'r';
constexpr char ask_end = 'e';

// ---- The keeper's own side. It is a fork of the spawner (below), which
// is single-threaded.

void tell(int channel, Said said, int value) {
    const Wire wire{said, value};
    (void)::send(channel, &wire, sizeof wire, MSG_NOSIGNAL);
}

// Closes every descriptor but those in `keep`: the keeper must hold no copy
// of another run's pipes, or that run would never see its end-of-file.
void close_all_but(std::array<int, 4> keep) {
    std::sort(keep.begin(), keep.end());
    unsigned next = 0;
    bool ranged = true;
    for (int fd : keep) {
        if (fd < 0 || static_cast<unsigned>(fd) < next) continue;
        if (static_cast<unsigned>(fd) > next)
            ranged = ranged && ::syscall(SYS_close_range, next, static_cast<unsigned>(fd) - 1, 0) == 0;
        next = static_cast<unsigned>(fd) + 1;
    }
    ranged = ranged && ::syscall(SYS_close_range, next, ~0U, 0) == 0;
    if (ranged) return;
    // A kernel without close_range: every descriptor up to the limit.
    const long limit = ::sysconf(_SC_OPEN_MAX);
    for (long fd = 0; fd < (limit > 0 ? limit : 1024); ++fd)
        if (std::find(keep.begin(), keep.end(), fd) == keep.end()) ::close(static_cast<int>(fd));
}

char* put_number(char* out, long n) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (count > 0) *out++ = digits[--count];
    return out;
}

// Calls `each` for every number in the text read from `fd`, separated by
// anything else; false when nothing could be read.
template <class Each>
void each_number_in(int fd, Each each) {
    char buf[4096];
    long n = -1;
    for (;;) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            if (buf[i] >= '0' && buf[i] <= '9') {
                n = (n < 0 ? 0 : n * 10) + (buf[i] - '0');
            } else if (n >= 0) {
                each(static_cast<pid_t>(n));
                n = -1;
            }
        }
    }
    if (n >= 0) each(static_cast<pid_t>(n));
}

// An entry of a folder as getdents64 gives it.
struct FolderEntry {
    std::uint64_t ino;
    std::int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

// The parent that /proc/PID/stat names, or -1.
pid_t parent_of(pid_t pid) {
    char path[48] = "/proc/";
    char* end = put_number(path + 6, pid);
    const char tail[] = "/stat";
    for (char c : tail) *end++ = c;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char buf[512];
    const ssize_t got = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (got <= 0) return -1;
    // "pid (comm) state ppid ...": comm ends at the last ')'.
    ssize_t at = got;
    while (at > 0 && buf[at - 1] != ')') --at;
    if (at == 0) return -1;
    while (at < got && (buf[at] == ' ' || (buf[at] >= 'A' && buf[at] <= 'Z') || (buf[at] >= 'a' && buf[at] <= 'z')))
        ++at;
    long parent = 0;
    if (at >= got || buf[at] < '0' || buf[at] > '9') return -1;
    while (at < got && buf[at] >= '0' && buf[at] <= '9') parent = parent * 10 + (buf[at++] - '0');
    return static_cast<pid_t>(parent);
}

// Calls `each` for every child of the keeper: its one thread's list of
// children, or, where the kernel keeps no such lists, every process /proc
// lists whose parent it is. False when neither can be read.
template <class Each>
bool each_child(pid_t self, Each each) {
    char path[64] = "/proc/";
    char* end = put_number(path + 6, self);
    const char task[] = "/task/";
    for (char c : std::string_view(task)) *end++ = c;
    end = put_number(end, self);
    const char children[] = "/children";
    for (char c : children) *end++ = c;
    if (const int fd = ::open(path, O_RDONLY | O_CLOEXEC); fd >= 0) {
        each_number_in(fd, each);
        ::close(fd);
        return true;
    }
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) return false;
    alignas(8) char entries[8192];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, proc, entries, sizeof entries);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const FolderEntry*>(entries + at);
            at += entry->reclen;
            long pid = 0;
            const char* c = entry->name;
            if (*c < '1' || *c > '9') continue;
            for (; *c >= '0' && *c <= '9'; ++c) pid = pid * 10 + (*c - '0');
            if (*c == '\0' && parent_of(static_cast<pid_t>(pid)) == self) each(static_cast<pid_t>(pid));
        }
    }
    ::close(proc);
    return true;
}

Wire status_of(const siginfo_t& info) {
    return Wire{info.si_code == CLD_EXITED ? exited : killed_by, info.si_status};
}

void tell_status(int channel, const siginfo_t& info) {
    const Wire wire = status_of(info);
    tell(channel, static_cast<Said>(wire.said), wire.value);
}

// Waits a little for a child to end: on the SIGCHLD descriptor, or a pause
// where there is none.
void await_child_end(int sigfd, int ms) {
    pollfd ready{sigfd, POLLIN, 0};
    (void)::poll(&ready, sigfd >= 0 ? 1 : 0, ms);
    signalfd_siginfo drained;
    if (sigfd >= 0)
        while (::read(sigfd, &drained, sizeof drained) > 0) {
        }
}

// Ends every process below the keeper: each child is sent SIGKILL (it is
// ours until we reap it, so its pid names it for certain), and what a
// killed child had started is handed to the keeper and ended in the next
// round, until the keeper has no child left. A process that forks meanwhile
// forks into the next round. Gives the number ended; the child's status is
// told on the way if it was not yet.
int end_everything(int channel, pid_t self, pid_t child, bool& status_told, int sigfd) {
    int count = 0;
    for (;;) {
        for (;;) {
            siginfo_t info{};
            if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG) != 0) {
                if (errno == EINTR) continue;
                return count;  // no child left: nothing is below the keeper
            }
            if (info.si_pid == 0) break;
            if (info.si_pid == child) {
                if (!status_told) tell_status(channel, info);
                status_told = true;
            } else if (info.si_code == CLD_KILLED && info.si_status == SIGKILL) {
                ++count;
            }
        }
        (void)each_child(self, [](pid_t pid) { ::kill(pid, SIGKILL); });
        await_child_end(sigfd, 10);
    }
}

// Reaps the children other than the run's own that have ended; that one
// only once released. Unreleased, true when a child other than the run's
// own is left (or the children cannot be listed).
bool reap_orphans(pid_t self, pid_t child, bool released) {
    if (released) {
        siginfo_t info{};
        while (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG) == 0 && info.si_pid != 0) info = {};
        return true;
    }
    bool others = false;
    const bool listed = each_child(self, [child, &others](pid_t pid) {
        siginfo_t info{};
        if (pid == child) return;
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG) != 0 || info.si_pid != pid)
            others = true;
    });
    return others || !listed;
}

bool has_children() {
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

// Starts the run's child as posix_spawn would with the run's attributes (its
// streams on 0, 1 and 2, nothing else open, a group of its own, SIGPIPE at
// its default, no signal blocked), but with nothing beyond system calls: the
// keeper is a fork of a fork of a process with many threads, whose memory
// allocator may have been held by another thread at that moment, so no call
// here may allocate. Gives 0 and the child, or the error that kept it from
// starting, which comes back through a pipe that its exec closes. The child
// borrows the keeper's memory until its exec (vfork), as posix_spawn's does:
// a fork would copy the keeper's page tables for every run.
int start_child(const SpawnRequest& request, pid_t& started_child) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return errno;
    const pid_t child = ::vfork();
    if (child < 0) {
        const int code = errno;
        ::close(report[0]);
        ::close(report[1]);
        return code;
    }
    if (child == 0) {
        ::close(report[0]);
        ::setpgid(0, 0);
        struct sigaction dflt {};
        dflt.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &dflt, nullptr);
        // The streams first out of the way of 0, 1 and 2, then onto them.
        int moved[3];
        for (int i = 0; i < 3; ++i) moved[i] = ::fcntl(request.streams[i], F_DUPFD_CLOEXEC, 3);
        for (int i = 0; i < 3; ++i)
            if (moved[i] < 0 || ::dup2(moved[i], i) < 0) {
                const int code = errno;
                (void)::write(report[1], &code, sizeof code);
                ::_exit(127);
            }
        close_all_but({0, 1, 2, report[1]});
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(request.path, request.argv, request.envp);
        const int code = errno;
        (void)::write(report[1], &code, sizeof code);
        ::_exit(127);
    }
    ::close(report[1]);
    int code = 0;
    ssize_t got;
    while ((got = ::read(report[0], &code, sizeof code)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof code)) {
        // Reaped here: it never became the run's child.
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return code;
    }
    started_child = child;
    return 0;
}

// A request: the byte `ask_start`, with the descriptors passed along, then
// this head, then the program's path, its arguments and its environment,
// each ending in a 0 byte. The descriptors are the child's three stream
// ends and, to the spawner, the new keeper's end of its channel.
struct RequestHead {
    std::uint32_t size;  // of what follows the head
    std::uint32_t argc;
    std::uint32_t envc;
};
constexpr int stream_fds = 3;
constexpr int most_request_fds = stream_fds + 1;

// A request as received. Its texts and the pointers to them are in pages of
// their own: the receiver is a fork of a process with many threads, so it
// never calls the memory allocator, which another thread may have held.
struct Received {
    std::array<int, most_request_fds> fds{-1, -1, -1, -1};
    void* pages = nullptr;
    std::size_t length = 0;
    char** pointers = nullptr;  // the path, the arguments, a null, the environment, a null
    std::uint32_t argc = 0;
    bool well_formed = false;

    SpawnRequest request() const {
        return SpawnRequest{pointers[0], pointers + 1, pointers + 2 + argc, {fds[0], fds[1], fds[2]}};
    }
    void close_streams() {
        for (int i = 0; i < stream_fds; ++i) ::close(std::exchange(fds[i], -1));
    }
    void unmap() {
        if (pages != nullptr) ::munmap(pages, length);
        pages = nullptr;
    }
};

enum class Next { request, end, other };

// The next request on `socket`, with `count` descriptors: `end` once the
// other side hung up or said `end` (or sent what is no request), `other`
// for another word (one meant for a run that is over).
Next receive_request(int socket, int count, Received& r) {
    char word = 0;
    iovec part{&word, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * most_request_fds)];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    while ((got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (got != 1 || word == ask_end) return Next::end;
    if (word != ask_start) return Next::other;
    const cmsghdr* passed = CMSG_FIRSTHDR(&message);
    if (passed == nullptr || passed->cmsg_level != SOL_SOCKET || passed->cmsg_type != SCM_RIGHTS ||
        passed->cmsg_len != CMSG_LEN(sizeof(int) * static_cast<unsigned>(count)))
        return Next::end;
    std::memcpy(r.fds.data(), CMSG_DATA(passed), sizeof(int) * static_cast<unsigned>(count));
    RequestHead head{};
    if (::recv(socket, &head, sizeof head, MSG_WAITALL) != static_cast<ssize_t>(sizeof head)) return Next::end;
    const std::size_t count_of_pointers = 3 + head.argc + head.envc;
    r.length = head.size + 1 + alignof(char*) + count_of_pointers * sizeof(char*);
    r.pages = ::mmap(nullptr, r.length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (r.pages == MAP_FAILED) {
        r.pages = nullptr;
        return Next::end;
    }
    char* const body = static_cast<char*>(r.pages);
    r.pointers = reinterpret_cast<char**>(body + ((head.size + 1 + alignof(char*) - 1) & ~(alignof(char*) - 1)));
    if (head.size > 0 && ::recv(socket, body, head.size, MSG_WAITALL) != static_cast<ssize_t>(head.size))
        return Next::end;
    body[head.size] = '\0';
    std::size_t found = 0;
    for (std::size_t at = 0; at < head.size && found < count_of_pointers; at += std::strlen(body + at) + 1) {
        // The arguments end with a null pointer, before the environment.
        if (found == 1 + head.argc) r.pointers[found++] = nullptr;
        r.pointers[found++] = body + at;
    }
    if (found == 1 + head.argc) r.pointers[found++] = nullptr;  // no environment
    r.well_formed = found == 2 + head.argc + head.envc;
    if (r.well_formed) r.pointers[found] = nullptr;
    r.argc = head.argc;
    return Next::request;
}

// Runs one request's child and answers for it. Returns only once the child
// has ended leaving nothing below the keeper and the suite has been told:
// the keeper is then as it was made, and may serve another run. Every other
// way ends the keeper.
void keep_one(int channel, const SpawnRequest& request, int sigfd, pid_t self) {
    pid_t child = -1;
    const int rc = start_child(request, child);
    for (int fd : request.streams) ::close(fd);
    if (rc != 0) {
        tell(channel, not_started, rc);
        ::_exit(0);
    }
    tell(channel, started, child);

    bool status_told = false;
    bool released = false;
    for (;;) {
        std::array<pollfd, 2> ready{pollfd{channel, POLLIN, 0}, pollfd{sigfd, POLLIN, 0}};
        if (::poll(ready.data(), sigfd >= 0 ? 2 : 1, sigfd >= 0 ? -1 : 10) < 0 && errno != EINTR) ::_exit(1);
        if (sigfd >= 0) await_child_end(sigfd, 0);
        if (!status_told) {
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == child) {
                status_told = true;
                // Looked at once the child has ended, when what it left is
                // ours already.
                if (!reap_orphans(self, child, false)) {
                    // Nothing is below the child, and nothing can come: its
                    // status and the keeper's idleness in one message,
                    // without waiting to be told to release it.
                    while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED) != 0 && errno == EINTR) {
                    }
                    const std::array<Wire, 2> last{status_of(info), Wire{idle, 0}};
                    (void)::send(channel, last.data(), sizeof last, MSG_NOSIGNAL);
                    return;
                }
                tell_status(channel, info);
            }
        }
        reap_orphans(self, child, released);
        if (released && !has_children()) {
            // What the run left has ended by itself.
            tell(channel, ended, 0);
            ::_exit(0);
        }
        if ((ready[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        char asked = ask_end;
        const ssize_t got = ::recv(channel, &asked, 1, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) asked = ask_end;
        if (asked == ask_terminate && !released) {
            // The child is unreaped: its group's id is still its own.
            ::kill(-child, SIGTERM);
        } else if (asked == ask_release && !released) {
            siginfo_t info{};
            while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED) != 0 && errno == EINTR) {
            }
            released = true;
            reap_orphans(self, child, released);
            if (!has_children()) {
                tell(channel, ended, 0);
                ::_exit(0);
            }
            tell(channel, holding, 0);
        } else if (asked == ask_end) {
            tell(channel, ended, end_everything(channel, self, child, status_told, sigfd));
            ::_exit(0);
        }
    }
}

// Serves runs on `channel`, the first being `request`, until told to end.
[[noreturn]] void keep(int channel, Received& request) {
    // Every signal waits: an interrupt of the terminal's group, which holds
    // the keeper, is the suite's to act on. The child starts with an empty
    // mask (the spawn attributes say so).
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    (void)::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    close_all_but({channel, request.fds[0], request.fds[1], request.fds[2]});
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    const int sigfd = ::signalfd(-1, &chld, SFD_CLOEXEC | SFD_NONBLOCK);
    const pid_t self = ::getpid();
    for (;;) {
        keep_one(channel, request.request(), sigfd, self);
        request.unmap();
        Next next;
        while ((next = receive_request(channel, stream_fds, request)) == Next::other) {
        }
        if (next == Next::end) ::_exit(0);
        if (!request.well_formed) {
            request.close_streams();
            tell(channel, not_started, EINVAL);
            ::_exit(0);
        }
    }
}

// ---- The spawner: one process of ours, made at the first kept run, that
// forks every keeper. Forking this multithreaded process itself for each
// run would cost a copy of its page tables and, while the keeper lived, a
// page fault and a flush of every core's TLB at each page that this process
// writes; the spawner is single-threaded and writes little. It serves
// requests until this process hangs up, that is until it ends.

// Reaps what has ended, and waits up to `patience_ms` for the rest.
void reap_children(int sigfd, long patience_ms) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long long give_up = now.tv_sec * 1000LL + now.tv_nsec / 1000000 + patience_ms;
    for (;;) {
        pid_t reaped;
        while ((reaped = ::waitpid(-1, nullptr, WNOHANG)) > 0) {
        }
        if (reaped < 0 && errno == ECHILD) return;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long long left = give_up - (now.tv_sec * 1000LL + now.tv_nsec / 1000000);
        if (left <= 0 || sigfd < 0) return;
        await_child_end(sigfd, static_cast<int>(left));
    }
}

[[noreturn]] void serve(int requests) {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    // The suite's handlers are not ours: every caught signal goes back to its
    // default, so that no keeper, nor a child between its vfork and its exec,
    // runs one of them.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction now {};
        if (::sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN || now.sa_handler == SIG_DFL) continue;
        struct sigaction dflt {};
        dflt.sa_handler = SIG_DFL;
        (void)::sigaction(sig, &dflt, nullptr);
    }
    close_all_but({requests, -1, -1, -1});
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    const int sigfd = ::signalfd(-1, &chld, SFD_CLOEXEC | SFD_NONBLOCK);
    for (;;) {
        std::array<pollfd, 2> ready{pollfd{requests, POLLIN, 0}, pollfd{sigfd, POLLIN, 0}};
        if (::poll(ready.data(), sigfd >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) ::_exit(1);
        if (sigfd >= 0) await_child_end(sigfd, 0);
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        if (ready[0].revents == 0) continue;
        Received r;
        const Next next = receive_request(requests, most_request_fds, r);
        if (next == Next::other) continue;
        if (next == Next::end) {
            // This process is ending, and its keepers with it, each on its
            // own hang-up: they are reaped, so that their use of the machine
            // is counted with this process's; one still ending what it held
            // is not waited for long.
            reap_children(sigfd, 100);
            ::_exit(0);
        }
        const int channel = r.fds[stream_fds];
        if (!r.well_formed) {
            tell(channel, not_started, EINVAL);
        } else {
            const pid_t keeper = ::fork();
            if (keeper == 0) keep(channel, r);
            if (keeper < 0) tell(channel, not_started, errno);
        }
        r.unmap();
        for (int fd : r.fds) ::close(fd);
    }
}

// ---- The suite's side.

struct Spawner {
    std::mutex mutex;
    pid_t pid = -1;
    posix::Fd requests;
};

Spawner& spawner() {
    static Spawner* instance = new Spawner;  // runs may start while the process ends
    return *instance;
}

// Keepers whose child ended leaving nothing, each waiting for another run:
// a run that takes one costs no fork and no end of a keeper. At most
// `most_idle_keepers` wait; one more ends.
struct IdleKeepers {
    std::mutex mutex;
    std::vector<posix::Fd> channels;
};
constexpr std::size_t most_idle_keepers = 16;

IdleKeepers& idle_keepers() {
    static IdleKeepers* instance = new IdleKeepers;  // runs may end while the process ends
    return *instance;
}

posix::Fd take_idle_keeper() {
    IdleKeepers& idle = idle_keepers();
    const std::lock_guard lock(idle.mutex);
    if (idle.channels.empty()) return posix::Fd();
    posix::Fd channel = std::move(idle.channels.back());
    idle.channels.pop_back();
    return channel;
}

// At the end of this process, the idle keepers and then the spawner go
// and are waited for: a program that waits for this one then counts the
// runs' use of the machine.
void end_spawner() {
    {
        IdleKeepers& idle = idle_keepers();
        const std::lock_guard lock(idle.mutex);
        idle.channels.clear();
    }
    Spawner& s = spawner();
    const std::lock_guard lock(s.mutex);
    s.requests.reset();
    if (s.pid > 0) (void)::waitpid(s.pid, nullptr, 0);
    s.pid = -1;
}

// Our end of a channel, never on 0, 1 or 2: a process started with one of
// its standard streams closed would otherwise write its report into it.
Result<posix::Fd> channel_pair(posix::Fd& theirs) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return last_os_error();
    posix::Fd ours(pair[0]);
    theirs = posix::Fd(pair[1]);
    if (ours.get() > 2) return ours;
    posix::Fd moved(::fcntl(ours.get(), F_DUPFD_CLOEXEC, 3));
    if (!moved) return last_os_error();
    return moved;
}

Status make_spawner(Spawner& s) {
    if (s.pid > 0) (void)::waitpid(s.pid, nullptr, WNOHANG);  // one that went
    posix::Fd theirs;
    auto made = channel_pair(theirs);
    if (!made) return made.error();
    posix::Fd ours = std::move(made).value();
    const pid_t pid = ::fork();
    if (pid < 0) return last_os_error();
    if (pid == 0) serve(theirs.get());
    s.pid = pid;
    s.requests = std::move(ours);
    static const bool waited_at_exit = std::atexit(end_spawner) == 0;
    (void)waited_at_exit;
    return ok_status();
}

// Sends the request on `socket` with `fds`: to the spawner the child's
// three stream ends and the new keeper's end of its channel, to an idle
// keeper the three.
Status send_request(int socket, const SpawnRequest& request, std::span<const int> fds) {
    RequestHead head{0, 0, 0};
    std::string wire(1 + sizeof head, ask_start);
    wire.append(request.path).push_back('\0');
    for (char* const* a = request.argv; *a != nullptr; ++a, ++head.argc) wire.append(*a).push_back('\0');
    for (char* const* e = request.envp; *e != nullptr; ++e, ++head.envc) wire.append(*e).push_back('\0');
    head.size = static_cast<std::uint32_t>(wire.size() - 1 - sizeof head);
    std::memcpy(wire.data() + 1, &head, sizeof head);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * most_request_fds)] = {};
    iovec part{wire.data(), wire.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
    cmsghdr* passed = CMSG_FIRSTHDR(&message);
    passed->cmsg_level = SOL_SOCKET;
    passed->cmsg_type = SCM_RIGHTS;
    passed->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(passed), fds.data(), sizeof(int) * fds.size());
    ssize_t sent;
    while ((sent = ::sendmsg(socket, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    if (sent < 0) return last_os_error();
    // A long environment may go in parts; the descriptors went with the first.
    for (auto done = static_cast<std::size_t>(sent); done < wire.size();) {
        const ssize_t n = ::send(socket, wire.data() + done, wire.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_os_error();
        done += static_cast<std::size_t>(n);
    }
    return ok_status();
}

// Every keeper of this process, for an interrupt that ends them all at once.
struct Keepers {
    std::mutex mutex;
    std::vector<int> channels;
};

Keepers& keepers() {
    static Keepers* instance = new Keepers;  // an interrupt may come while the process ends
    return *instance;
}

}  // namespace

struct Keeper::Report {
    Said said;
    int value;
};

std::unique_ptr<Keeper> Keeper::asked(posix::Fd channel) {
    std::unique_ptr<Keeper> keeper(new Keeper(std::move(channel)));
    Keepers& all = keepers();
    const std::lock_guard lock(all.mutex);
    all.channels.push_back(keeper->channel_.get());
    return keeper;
}

Result<std::unique_ptr<Keeper>> Keeper::start(const SpawnRequest& request) {
    // An idle keeper first; one that has gone meanwhile is let go.
    while (posix::Fd idle = take_idle_keeper())
        if (send_request(idle.get(), request, request.streams)) return asked(std::move(idle));
    posix::Fd theirs;
    auto made = channel_pair(theirs);
    if (!made) return made.error();
    posix::Fd ours = std::move(made).value();
    {
        Spawner& s = spawner();
        const std::lock_guard lock(s.mutex);
        if (!s.requests)
            if (Status made = make_spawner(s); !made) return made.error();
        const std::array<int, most_request_fds> fds{request.streams[0], request.streams[1], request.streams[2],
                                                    theirs.get()};
        Status sent = send_request(s.requests.get(), request, fds);
        if (!sent && sent.error().os_code() == EPIPE) {
            // The spawner was ended by something else: a new one.
            if (Status made = make_spawner(s); !made) return made.error();
            sent = send_request(s.requests.get(), request, fds);
        }
        if (!sent) return sent.error();
    }
    // Only the keeper holds its end now: it hangs up when it ends.
    theirs.reset();
    return asked(std::move(ours));
}

Status Keeper::started() {
    if (child_ >= 0 || finished_) return start_error_;
    const auto first = next_report(std::nullopt);
    if (!first) {
        start_error_ = custom_error(ErrorKind::other, "the keeper of the run was ended from outside as it started the child");
    } else if (first->said == not_started) {
        finished_ = true;
        start_error_ = os_error(first->value);
    } else {
        child_ = first->value;
    }
    return start_error_;
}

Keeper::~Keeper() {
    {
        Keepers& all = keepers();
        const std::lock_guard lock(all.mutex);
        std::erase(all.channels, channel_.get());
    }
    // An idle keeper waits for another run, unless it was asked to end this
    // one: what was asked may still be on its way to it.
    if (idle_ && !gone_ && !asked_to_end_) {
        IdleKeepers& idle = idle_keepers();
        const std::lock_guard lock(idle.mutex);
        if (idle.channels.size() < most_idle_keepers) idle.channels.push_back(std::move(channel_));
    }
    // Hung up on, a keeper that still holds processes ends them, and an
    // idle one ends.
    channel_.reset();
}

std::optional<Keeper::Report> Keeper::next_report(std::optional<std::chrono::steady_clock::time_point> until) {
    if (gone_) return std::nullopt;
    for (;;) {
        int wait_ms = -1;
        if (until) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - std::chrono::steady_clock::now());
            wait_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        pollfd ready{channel_.get(), POLLIN, 0};
        const int n = ::poll(&ready, 1, wait_ms);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return std::nullopt;
        Wire wire{};
        const ssize_t got = ::recv(channel_.get(), &wire, sizeof wire, MSG_WAITALL);
        if (got < 0 && errno == EINTR) continue;
        if (got != static_cast<ssize_t>(sizeof wire)) {
            gone_ = true;
            return std::nullopt;
        }
        return Report{static_cast<Said>(wire.said), wire.value};
    }
}

void Keeper::send(char command) { (void)::send(channel_.get(), &command, 1, MSG_NOSIGNAL | MSG_DONTWAIT); }

Status Keeper::wait_child(ExitStatus& status) {
    if (Status began = started(); !began) return began;
    for (;;) {
        const auto report = next_report(std::nullopt);
        if (!report)
            return custom_error(ErrorKind::other,
                                "the keeper of the run was ended from outside before its child ended");
        if (report->said == exited || report->said == killed_by) {
            if (report->said == exited) status.code = static_cast<std::uint32_t>(report->value);
            else status.signal = report->value;
            // A child that left nothing: the keeper's idleness came in the
            // same message.
            if (const auto last = next_report(std::chrono::steady_clock::now())) note_end(*last);
            return ok_status();
        }
        note_end(*report);
    }
}

bool Keeper::note_end(const Report& report) {
    if (report.said != ended && report.said != idle && report.said != not_started) return false;
    finished_ = true;
    idle_ = report.said == idle;
    ended_ += static_cast<std::size_t>(report.value);
    return true;
}

void Keeper::terminate() {
    asked_to_end_ = true;
    send(ask_terminate);
}

void Keeper::kill() {
    asked_to_end_ = true;
    send(ask_end);
}

bool Keeper::release() {
    if (finished_) return false;
    send(ask_release);
    for (;;) {
        const auto report = next_report(std::nullopt);
        if (!report) return true;  // gone: what it held cannot be told
        if (report->said == holding) return true;
        if (note_end(*report)) return false;
    }
}

EndedProcesses Keeper::end(std::chrono::milliseconds patience) {
    EndedProcesses result;
    if (!finished_ && !gone_) {
        send(ask_end);
        const auto give_up = std::chrono::steady_clock::now() + patience;
        while (auto report = next_report(give_up))
            if (note_end(*report)) break;
        if (!finished_ && !gone_)
            result.error = custom_error(ErrorKind::other, "some of its processes would not end within " +
                                                              std::to_string(patience.count()) + " ms");
    }
    if (!finished_ && gone_)
        result.error = custom_error(ErrorKind::other,
                                    "the keeper of its processes was ended from outside: what it held may still run");
    result.count = std::exchange(ended_, 0);
    return result;
}

void make_spawner_now() {
    if (!keepers_work()) return;
    Spawner& s = spawner();
    const std::lock_guard lock(s.mutex);
    // Should it fail, the first run tries again and says why.
    if (!s.requests) (void)make_spawner(s);
}

bool keepers_work() {
    static const bool work = [] {
        int flag = 0;
        return ::prctl(PR_GET_CHILD_SUBREAPER, &flag, 0, 0, 0) == 0 && ::access("/proc/self/stat", R_OK) == 0;
    }();
    return work;
}

void end_below_every_keeper(std::chrono::milliseconds patience) {
    Keepers& all = keepers();
    const std::lock_guard lock(all.mutex);
    std::vector<pollfd> waiting;
    for (int channel : all.channels) {
        (void)::send(channel, &ask_end, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        waiting.push_back(pollfd{channel, POLLRDHUP, 0});
    }
    // A keeper hangs up once nothing is left below it.
    const auto give_up = std::chrono::steady_clock::now() + patience;
    while (!waiting.empty()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        if (::poll(waiting.data(), waiting.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) return;
        std::erase_if(waiting, [](const pollfd& p) { return p.revents != 0; });
        for (pollfd& p : waiting) p.revents = 0;
    }
}

}  // namespace platform::detail
