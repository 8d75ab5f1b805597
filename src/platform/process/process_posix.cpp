#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

#include "platform/base/posix_calls.hpp"
#include "platform/base/posix_fd.hpp"
#include "platform/process/child_process.hpp"
#include "platform/process/launch_posix.hpp"
#include "platform/process/owner_posix.hpp"

namespace platform {

namespace {

using posix::Fd;

// Every descriptor here is made close-on-exec when it is created, and children
// are started with posix_spawn, which gives them only the three ends that the
// file actions place on 0, 1 and 2. So children started at the same moment on
// different threads never inherit one another's pipe ends, without a lock.
struct Pipe {
    Fd read_end;
    Fd write_end;
};

Result<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return last_os_error();
    return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// A pipe this large lets a chatty child write on while we are busy with the
// other stream, and lets one read take much more than the default 64 KiB.
// Where the system refuses, the default size stays.
void enlarge_pipe(int fd) {
#ifdef F_SETPIPE_SZ
    (void)::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
    (void)fd;
#endif
}

// One output stream of a child: our read end and what came through it.
struct Drained {
    Fd fd;
    CapturedStream* bytes;
};

// Reads what one ready stream holds: a single read, which poll has said will
// not block (it returns what the pipe holds, or end-of-file), so the ends stay
// blocking and need no fcntl of their own. At end-of-file, or on a read
// error, the stream is closed. A read error is the run's: what came through
// is not the whole stream; so is an error in keeping what came.
Status read_ready(Drained& stream) {
    // On the stack: pages are touched only as far as a read fills them, so a
    // run with little output costs little.
    char buf[1 << 18];
    for (;;) {
        const ssize_t n = detail::posix_calls().read(stream.fd.get(), buf, sizeof buf);
        if (n > 0) {
            Status kept = stream.bytes->append(std::string_view(buf, static_cast<std::size_t>(n)));
            if (!kept) {
                stream.fd.reset();
                return kept;
            }
        } else if (n == 0) {
            stream.fd.reset();
        } else if (errno == EINTR) {
            continue;
        } else {
            const Error error = last_os_error();
            stream.fd.reset();
            return error;
        }
        return ok_status();
    }
}

// Both streams read on the calling thread, each as soon as it has data, until
// both have reached end-of-file (the child and every descendant holding them
// has closed its ends). No reader threads: for the many short runs of a suite,
// starting and joining them costs more than the reading. Once `abandon`
// becomes readable the loop stops with what it has: the child's tree was
// ended, and a process that left it may hold the streams. Our ends are closed
// on return, so such a process gets a broken pipe rather than blocking. The
// first read or poll error is the result; the other stream is still read to
// its end, so that the child is not left blocked on it.
Status drain_both(Fd out, Fd err, int abandon, RunResult& result) {
    std::array<Drained, 2> streams{Drained{std::move(out), &result.stdout_bytes},
                                   Drained{std::move(err), &result.stderr_bytes}};
    Status first = ok_status();
    for (;;) {
        std::array<pollfd, 3> watched{};
        std::array<Drained*, 2> owner{};
        nfds_t count = 0;
        for (auto& stream : streams) {
            if (!stream.fd) continue;
            watched[count] = pollfd{stream.fd.get(), POLLIN, 0};
            owner[count++] = &stream;
        }
        if (count == 0) return first;
        watched[count] = pollfd{abandon, POLLIN, 0};
        if (detail::posix_calls().poll(watched.data(), count + 1, -1) < 0) {
            if (errno == EINTR) continue;
            return last_os_error();
        }
        if (watched[count].revents != 0) return first;
        for (nfds_t i = 0; i < count; ++i) {
            if (watched[i].revents == 0) continue;
            Status read = read_ready(*owner[i]);
            if (!read && first) first = std::move(read);
        }
    }
}

// A started child, and the keeper it started under, if any.
struct Spawned {
    pid_t pid = -1;
    std::unique_ptr<detail::Keeper> keeper;
};

// Starts the command. `streams` are placed on the child's 0, 1 and 2, and the
// child leads a new process group, so that its whole tree can be ended
// together; without them it gets this process's own three, and its group
// unless `new_session`. With `kept`, it starts under a keeper of its own.
Result<Spawned> spawn(const Command& command, const std::optional<std::array<int, 3>>& streams,
                      bool kept = false, bool new_session = false) {
    auto launch = posix::launch_of(command);
    if (!launch) return launch.error();
    posix::Launch& l = launch.value();

    Spawned spawned;
    if (kept && streams) {
        auto keeper = detail::Keeper::start(
            detail::SpawnRequest{l.path.c_str(), l.argv.data(), l.env.entries.data(), *streams});
        if (!keeper) return file_error(command.program, keeper.error());
        spawned.keeper = std::move(keeper).value();
        return spawned;  // its pid once the keeper has said it started
    }
    const posix::SpawnSetup setup(streams, new_session);
    const int rc = ::posix_spawn(&spawned.pid, l.path.c_str(), &setup.actions, &setup.attr, l.argv.data(),
                                 l.env.entries.data());
    if (rc != 0) return os_error(rc, command.program);
    return spawned;
}

// The child's exit status, left to be collected: while the child is a zombie
// its process group id cannot be taken by another process, so its tree can be
// signalled safely until it is reaped.
Status wait_unreaped(pid_t pid, ExitStatus& status) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
        if (errno != EINTR) return last_os_error();
    }
    if (info.si_code == CLD_EXITED) status.code = static_cast<std::uint32_t>(info.si_status);
    else status.signal = info.si_status;
    return ok_status();
}

}  // namespace

namespace detail {

struct ChildProcess::State {
    pid_t pid;
    Fd in;   // our ends of its three pipes
    Fd out;
    Fd err;
    // Readable once the tree has been ended for certain.
    Fd abandon;
    // With an owner where keepers work: the keeper it started under, and
    // the owner, who gets the keeper while it holds what the run left.
    std::unique_ptr<Keeper> keeper;
    ProcessOwner* owner = nullptr;
    std::filesystem::path program;  // named by an error of its start

    // Reaped once it is no longer listed: no signal reaches its group after.
    ~State() {
        if (keeper) {
            if (keeper->release()) hold_for_owner(*owner, std::move(keeper));
            return;
        }
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
};

Result<ChildProcess> ChildProcess::start(const Command& command) {
    auto made = make_child_pipes(make_pipe);
    if (!made) return made.error();
    auto& pipes = made.value();
    enlarge_pipe(pipes.out.read_end.get());
    enlarge_pipe(pipes.err.read_end.get());
    Fd abandon(::eventfd(0, EFD_CLOEXEC));
    if (!abandon) return last_os_error();

    const bool kept = command.owner != nullptr && keepers_work();
    auto spawned = spawn(command,
                         std::array{pipes.in.read_end.get(), pipes.out.write_end.get(), pipes.err.write_end.get()},
                         kept);
    if (!spawned) return spawned.error();
    // Our copies of the child's ends go, so that end-of-file arrives when the
    // child (and every descendant holding them) has closed its own.
    Spawned& child = spawned.value();
    return ChildProcess(std::unique_ptr<State>(new State{child.pid, std::move(pipes.in.write_end),
                                                         std::move(pipes.out.read_end), std::move(pipes.err.read_end),
                                                         std::move(abandon), std::move(child.keeper),
                                                         command.owner, command.program}));
}

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&& other) noexcept = default;
ChildProcess::~ChildProcess() = default;

TreeEnd ChildProcess::tree_end() const {
    if (Keeper* keeper = state_->keeper.get())
        return {[keeper] { keeper->terminate(); },
                [keeper, abandon = state_->abandon.get()] {
                    keeper->kill();
                    (void)::eventfd_write(abandon, 1);
                }};
    return {[pid = state_->pid] { ::kill(-pid, SIGTERM); },
            [pid = state_->pid, abandon = state_->abandon.get()] {
                ::kill(-pid, SIGKILL);
                (void)::eventfd_write(abandon, 1);
            }};
}

void ChildProcess::close_input() { state_->in.reset(); }

void ChildProcess::write_input(std::string_view bytes) {
    // A child that ends before it read everything gives EPIPE, not SIGPIPE:
    // the signal is held on this thread, which writes nothing else, and
    // taken back. What the child read is what it got.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    if (!posix::write_all(state_->in.get(), bytes)) {
        const timespec now{};
        while (::sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    state_->in.reset();
}

Status ChildProcess::drain(RunResult& result) {
    return drain_both(std::move(state_->out), std::move(state_->err), state_->abandon.get(), result);
}

Status ChildProcess::wait(ExitStatus& status) {
    if (Keeper* keeper = state_->keeper.get()) {
        if (Status began = keeper->started(); !began) return file_error(state_->program, began.error());
        state_->pid = keeper->child();
        return keeper->wait_child(status);
    }
    return wait_unreaped(state_->pid, status);
}

bool ChildProcess::wait_tree(std::chrono::milliseconds after_kill) {
    // Processes that are not our children cannot be waited for: look again,
    // a little less often each time.
    std::chrono::milliseconds pause{1};
    std::optional<std::chrono::steady_clock::time_point> give_up;
    while (detail::group_has_live_member(state_->pid)) {
        if (give_up && std::chrono::steady_clock::now() >= *give_up) return false;
        // Sleeps the pause, waking early when the tree is killed.
        pollfd killed{state_->abandon.get(), POLLIN, 0};
        if (::poll(&killed, 1, static_cast<int>(pause.count())) > 0 && !give_up)
            give_up = std::chrono::steady_clock::now() + after_kill;
        if (give_up) pause = std::chrono::milliseconds(10);
        else pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    // What left the group is below the keeper, and ended at once.
    if (!state_->keeper) return true;
    return !state_->keeper->end(after_kill).error;
}

bool ChildProcess::reaches_every_process() const { return state_->keeper != nullptr; }

Status start_on_own_streams(const Command& command, bool leave_group) {
    // Never waited for here: once this process ends, the system reaps it.
    auto spawned = spawn(command, std::nullopt, false, leave_group);
    if (!spawned) return spawned.error();
    return ok_status();
}

}  // namespace detail

}  // namespace platform
