#pragma once
// Linux: one process, named by its pid and its start time, so that a process
// that got a reused pid is never taken for it. Only the platform's Linux
// files include this.

#include <sys/types.h>

namespace platform::detail {

// Sends SIGKILL to the process `pid` only if it is still the one that
// started at `start` (a ProcessStat's start) and has not ended.
bool kill_exactly(pid_t pid, unsigned long long start);

// Whether the process that started at `start` still runs (a zombie has ended).
bool alive_since(pid_t pid, unsigned long long start);

}  // namespace platform::detail
