#pragma once
// POSIX: the children this process waits for itself, each run's child. On
// Linux this process is the subreaper of its runs, so every other child that
// has ended is an orphan of a run, reparented here, which nobody else reaps.
// Only the platform's POSIX files include this.

#include <sys/types.h>

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::detail {

// Starting a child and noting it as one this process waits for itself happen
// under this lock, so that reaping orphans never takes a new child for one.
std::shared_lock<std::shared_mutex> starting_child();
// `marks`: the value of its mark variable (empty for a run without an owner);
// what runs below a live run child is that run's, which needs no look at the
// environments.
void note_waited(pid_t pid, std::string marks);
// Once it has been reaped.
void forget_waited(pid_t pid);

// Linux: the live run children and the values of their mark variables.
std::unordered_map<pid_t, std::string> waited_run_marks();
// Linux: reaps those of `zombies` that this process does not wait for itself.
void reap_orphans(const std::vector<pid_t>& zombies);

}  // namespace platform::detail
