#pragma once
// Linux: what /proc tells of the processes: each one's state, parent, group
// and start time, and each thread's list of children. Read with plain calls:
// a process that ends meanwhile fails the read (ESRCH), which a C++ stream
// would throw. Only the platform's Linux files include this.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::detail {

// The whole of a /proc file; empty when it cannot be read.
std::string read_proc_file(const std::string& path);

// What /proc/PID/stat says of a process.
struct ProcessStat {
    char state = 0;  // 'Z' for a zombie
    pid_t parent = 0;
    pid_t group = 0;
    // Clock ticks from boot to its start: with the pid, the process itself.
    unsigned long long start = 0;
};
std::optional<ProcessStat> process_stat(pid_t pid);
// Calls `each` for every process that /proc lists; false when it cannot be read.
bool each_process(const std::function<void(pid_t, const ProcessStat&)>& each);

// Appends the pids a process's threads list as their children; false when
// the process is gone or the kernel keeps no such lists.
bool children_of(pid_t pid, std::vector<pid_t>& out);

// Calls `each` for every descendant of this process, found from the lists of
// children that each thread has: the few processes below the suite rather
// than every process of the machine. False where the kernel keeps no such
// lists (all of /proc serves then).
bool each_descendant(const std::function<void(pid_t, const ProcessStat&)>& each);

}  // namespace platform::detail
