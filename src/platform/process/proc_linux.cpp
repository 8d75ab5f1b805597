#include "platform/process/proc_linux.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "platform/base/posix_fd.hpp"

namespace platform::detail {

std::string read_proc_file(const std::string& path) {
    const posix::Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string bytes;
    if (!file) return bytes;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(file.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return bytes;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
}

std::optional<ProcessStat> process_stat(pid_t pid) {
    const std::string stat = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
    // "pid (comm) state ppid pgrp ...": comm may hold anything but ends at the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    ProcessStat s;
    int parent = 0, group = 0;
    if (std::sscanf(stat.c_str() + close + 1,
                    " %c %d %d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                    &s.state, &parent, &group, &s.start) != 4)
        return std::nullopt;
    s.parent = parent;
    s.group = group;
    return s;
}

bool each_process(const std::function<void(pid_t, const ProcessStat&)>& each) {
    const posix::Dir proc(::opendir("/proc"));
    if (!proc) return false;
    for (;;) {
        const dirent* entry = ::readdir(proc.get());
        if (entry == nullptr) return true;
        const std::string_view name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(std::string(name)));
        if (const auto stat = process_stat(pid)) each(pid, *stat);
    }
}

bool children_of(pid_t pid, std::vector<pid_t>& out) {
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    const posix::Dir threads(::opendir(task.c_str()));
    if (!threads) return false;
    bool listed = false;
    while (const dirent* entry = ::readdir(threads.get())) {
        const std::string_view tid = entry->d_name;
        if (tid.empty() || tid.find_first_not_of("0123456789") != std::string_view::npos) continue;
        const std::string path = task + "/" + std::string(tid) + "/children";
        if (::access(path.c_str(), R_OK) != 0) continue;
        listed = true;
        const std::string text = read_proc_file(path);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find(' ', at), text.size());
            if (end > at) out.push_back(static_cast<pid_t>(std::stol(text.substr(at, end - at))));
            at = end + 1;
        }
    }
    return listed;
}

// A process that ends while the lists are read hands its children to this
// process, their subreaper, so this process's own list is read again until it
// names no process not yet seen; one that forks meanwhile is seen by the next
// look, as with a listing of /proc. A zombie has no children left to read.
bool each_descendant(const std::function<void(pid_t, const ProcessStat&)>& each) {
    std::vector<pid_t> queue;
    std::unordered_set<pid_t> visited;
    for (;;) {
        std::vector<pid_t> own;
        if (!children_of(::getpid(), own)) return false;
        for (pid_t pid : own)
            if (!visited.contains(pid)) queue.push_back(pid);
        if (queue.empty()) return true;
        while (!queue.empty()) {
            const pid_t pid = queue.back();
            queue.pop_back();
            if (!visited.insert(pid).second) continue;
            const auto stat = process_stat(pid);
            if (!stat) continue;  // gone: what it left is ours now, and read again above
            each(pid, *stat);
            if (stat->state != 'Z' && stat->state != 'X') (void)children_of(pid, queue);
        }
    }
}

}  // namespace platform::detail
