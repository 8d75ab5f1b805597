#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>

#include "posix_fd.hpp"
#include "process.hpp"
#include "process_io.hpp"

extern char** environ;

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

// Reads to end-of-file; a read error leaves the stream empty, unreported.
// Once `abandon` becomes readable the reader stops with what it has: the
// child's tree was ended, and a process that left it may hold the stream.
void drain(int fd, int abandon, std::string& out) {
    char buf[65536];
    pollfd fds[2] = {{fd, POLLIN, 0}, {abandon, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            out.clear();
            return;
        }
        if (fds[1].revents != 0) return;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return;
        } else if (errno != EINTR) {
            out.clear();
            return;
        }
    }
}

// "NAME=value" strings: the inherited environment with the overrides set on top.
std::vector<std::string> child_environment(const Command& command) {
    std::vector<std::string> entries;
    std::map<std::string, std::size_t> index;  // name -> position in entries
    const auto set = [&](std::string name, std::string entry) {
        auto [it, inserted] = index.try_emplace(std::move(name), entries.size());
        if (inserted) entries.push_back(std::move(entry));
        else entries[it->second] = std::move(entry);
    };
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        const auto eq = entry.find('=');
        set(entry.substr(0, eq), entry);
    }
    for (const auto& [name, value] : command.env_overrides) set(name, name + "=" + value);
    return entries;
}

bool is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A bare name is looked up on the PATH of the environment the child gets.
Result<std::string> program_path(const Command& command, const std::vector<std::string>& env) {
    const std::string& program = command.program.native();
    if (program.empty() || program.find('/') != std::string::npos) return program;
    std::string search = "/usr/local/bin:/usr/bin:/bin";
    for (const auto& entry : env)
        if (entry.rfind("PATH=", 0) == 0) search = entry.substr(5);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = search.find(':', start);
        std::string dir = search.substr(start, end == std::string::npos ? end : end - start);
        if (dir.empty()) dir = ".";  // an empty entry means the current folder
        const std::string candidate = dir + "/" + program;
        if (is_executable_file(candidate)) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    Error e = os_error(ENOENT);
    e.message = "program not found on the search path: " + program;
    return e.with_path(command.program);
}

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
};

// Starts the command. `streams` are placed on the child's 0, 1 and 2, and the
// child leads a new process group, so that its whole tree can be ended
// together; without them it gets this process's own three and group.
Result<pid_t> spawn(const Command& command, const std::optional<std::array<int, 3>>& streams) {
    const std::vector<std::string> env = child_environment(command);
    auto path = program_path(command, env);
    if (!path) return path.error();

    std::vector<char*> envp;
    for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    std::string argv0 = command.program.native();
    std::vector<char*> argv{argv0.data()};
    std::vector<std::string> args = command.args;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    if (streams)
        for (int target = 0; target < 3; ++target)
            posix_spawn_file_actions_adddup2(&setup.actions, (*streams)[target], target);
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    // Descriptors this process itself inherited without close-on-exec stop here too.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
#endif
    // The runner ignores SIGPIPE for itself; a child starts with the defaults.
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&empty);
    posix_spawnattr_setsigdefault(&setup.attr, &defaults);
    posix_spawnattr_setsigmask(&setup.attr, &empty);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (streams) {
        posix_spawnattr_setpgroup(&setup.attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&setup.attr, flags);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.value().c_str(), &setup.actions, &setup.attr,
                                 argv.data(), envp.data());
    if (rc != 0) return os_error(rc).with_path(command.program);
    return pid;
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

// Reaps the child once it is no longer listed: no signal reaches its group after.
struct Reaper {
    pid_t pid;
    detail::RunningChild& running;
    ~Reaper() {
        running.close();
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
};

}  // namespace

Result<RunResult> run_command(const Command& command) {
    auto listed = detail::RunningChild::open();
    if (!listed) return listed.error();
    detail::RunningChild& running = *listed.value();

    auto made = detail::make_child_pipes(make_pipe);
    if (!made) return made.error();
    auto& pipes = made.value();
    auto abandon = make_pipe();
    if (!abandon) return abandon.error();
    const int abandon_write = abandon.value().write_end.get();

    auto spawned = spawn(command, std::array{pipes.in.read_end.get(), pipes.out.write_end.get(),
                                             pipes.err.write_end.get()});
    if (!spawned) return spawned.error();
    const pid_t pid = spawned.value();
    Reaper reaper{pid, running};
    running.attach({[pid] { ::kill(-pid, SIGTERM); },
                    [pid, abandon_write] {
                        ::kill(-pid, SIGKILL);
                        (void)posix::write_all(abandon_write, "x");
                    }});

    // Our copies of the child's ends go, so that end-of-file arrives when the
    // child (and every descendant holding them) has closed its own.
    pipes.in.read_end.reset();
    pipes.out.write_end.reset();
    pipes.err.write_end.reset();

    detail::ChildStreams streams = detail::pipe_streams(
        pipes, [abandon_read = abandon.value().read_end.get()](int fd, std::string& out) {
            drain(fd, abandon_read, out);
        });
    streams.wait = [pid](ExitStatus& status) { return wait_unreaped(pid, status); };
    return detail::collect_run(streams, running, command.time_limit);
}

Status start_detached(const Command& command) {
    // Never waited for here: once this process ends, the system reaps it.
    auto spawned = spawn(command, std::nullopt);
    if (!spawned) return spawned.error();
    return ok_status();
}

}  // namespace platform
