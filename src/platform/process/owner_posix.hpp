#pragma once
// POSIX (Linux): how an owner finds the processes of its runs. Each run's
// child gets a mark in its environment, GOLDEN_PROCESS_OWNER=<process>:<owner>:<run>
// (after the marks it inherited, comma-separated), which every process it
// starts inherits; and this process becomes the subreaper of its runs, so a
// process that left its run's group or session, once orphaned, is still its
// descendant. A process is its owner's when it carries the owner's mark or
// descends (below this process) from one that does; it is ended through a
// pidfd taken after its start time was checked, so a reused pid is never
// hit. Only the platform's POSIX files include this.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "platform/process/owner.hpp"

namespace platform::detail {

inline constexpr const char* owner_mark_var = "GOLDEN_PROCESS_OWNER";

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

struct RunMark {
    std::string value;  // the variable's value for the child
    std::string mark;   // the run's own mark
};
// A new run of `owner`: its mark. Makes this process the subreaper of its runs.
RunMark mark_run(ProcessOwner& owner);

// Ends every live descendant of this process that is `mark`'s (a run's own
// mark, or an owner's or this process's prefix, ending in ':'), waiting at
// most `patience` for them to be gone; reaps the orphans among them. They are
// found from the descendants' lists of children, or, with `whole` and where
// those lists cannot be trusted, among every process of the machine. Without
// `whole` the runs of `mark` have ended: what is left of them is an orphan.
EndedProcesses end_marked(std::string_view mark, std::chrono::milliseconds patience, bool whole = false);

// Starting a child and noting it as one this process waits for itself happen
// under this lock, so that reaping orphans never takes a new child for one.
std::shared_lock<std::shared_mutex> starting_child();
// `marks`: the value of its mark variable (empty for a run without an owner);
// what runs below a live run child is that run's, which needs no look at the
// environments.
void note_waited(pid_t pid, std::string marks);
// Once it has been reaped.
void forget_waited(pid_t pid);

}  // namespace platform::detail
