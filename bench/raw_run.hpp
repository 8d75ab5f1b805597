#pragma once
// The floor the process benchmarks compare with: a child started on three
// fresh pipes with posix_spawn, both outputs drained by one poll loop with
// 64 KiB reads into strings, then reaped. Nothing else: no environment built,
// no path looked up, no error values.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace bench {

struct RawOutput {
    std::string out, err;
    int status = 0;
};

// `input`, at most a pipe's capacity (64 KiB) so that writing it all first
// cannot block, is the child's standard input; a child that ends unread
// leaves the write short (with SIGPIPE ignored), which is its business.
inline RawOutput raw_run(const char* path, std::vector<char*> argv, char** envp = environ,
                         const std::string& input = {}) {
    if (input.size() > 65536) std::abort();
    argv.push_back(nullptr);
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = -1;
    if (::posix_spawn(&pid, path, &actions, nullptr, argv.data(), envp) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0) {
    }
    ::close(in[1]);
    ::close(out[1]);
    ::close(err[1]);
    RawOutput result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    static thread_local char buf[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    ::waitpid(pid, &result.status, 0);
    return result;
}

}  // namespace bench
