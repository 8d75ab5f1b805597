#pragma once
// Linux: what /proc tells of the processes: each one's state, parent, group
// and start time. Read with plain calls:
// a process that ends meanwhile fails the read (ESRCH), which a C++ stream
// would throw. Only the platform's Linux files include this.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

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

}  // namespace platform::detail
