/*
 * Walks the numeric entries of /proc and parses each one's stat text, read whole through
 * read_proc_file. Nothing is cached, so each process is seen at a slightly different moment.
 */
#include "platform/process/proc_linux.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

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
        // End of file and a failed read both end here, so a failure midway returns the bytes read
        // so far.
        if (n <= 0) return bytes;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
}

std::optional<ProcessStat> process_stat(pid_t pid) {
    const std::string stat = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
    // "pid (comm) state ppid pgrp ...": comm may hold anything but ends at the last ')'.
    const auto close = stat.rfind(')');
    // A process already gone reads as empty text and leaves here.
    if (close == std::string::npos) return std::nullopt;
    ProcessStat s;
    int parent = 0, group = 0;
    // Suppressed fields (%*) do not count towards the 4; the last one stored is field 22, the
    // start time. For "7 (a) b) S 1 7 ...", scanning begins at " S 1 7".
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
        // "self" is skipped and "123" passes, so std::stol gets only digits.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(std::string(name)));
        if (const auto stat = process_stat(pid)) each(pid, *stat);
    }
}

}  // namespace platform::detail
