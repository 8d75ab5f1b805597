#pragma once
// POSIX: what a run asks of its owner (owner.hpp). On Linux (owner_linux.cpp)
// each run's child gets a mark in its environment (run_marks_linux.hpp),
// which every process it starts inherits; and this process becomes the
// subreaper of its runs, so a process that left its run's group or session,
// once orphaned, is still its descendant. A process is its owner's when it
// carries the owner's mark or descends (below this process) from one that
// does; it is ended through a pidfd taken after its start time was checked,
// so a reused pid is never hit. Elsewhere (owner_posix.cpp) runs get no mark
// and only a run's process group is reached. Only the platform's POSIX files
// include this.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process/owner.hpp"
#include "platform/system/env.hpp"

namespace platform::detail {

struct RunMark {
    std::string value;  // the variable's value for the child
    std::string mark;   // the run's own mark
};
// A new run of `owner`: its mark, none where processes cannot be found by
// one. Makes this process the subreaper of its runs.
std::optional<RunMark> mark_run(ProcessOwner& owner);

// Ends every live descendant of this process that is `mark`'s (a run's own
// mark, or an owner's or this process's prefix, ending in ':'), waiting at
// most `patience` for them to be gone; reaps the orphans among them. They are
// found from the descendants' lists of children, or, with `whole` and where
// those lists cannot be trusted, among every process of the machine. Without
// `whole` the runs of `mark` have ended: what is left of them is an orphan.
EndedProcesses end_marked(std::string_view mark, std::chrono::milliseconds patience, bool whole = false);

// Whether a process other than a zombie is in the process group `group`;
// false where that cannot be told.
bool group_has_live_member(pid_t group);

}  // namespace platform::detail
