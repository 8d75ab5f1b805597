// POSIX systems other than Linux: no subreaper and no other process's
// environment to read, so an owner reaches only what stayed in its runs'
// process groups, which the run itself ends; what left them is let go.

#include <atomic>

#include "platform/process/owner_posix.hpp"
#include "platform/process/waited_children_posix.hpp"

namespace platform {

struct ProcessOwner::State {};

namespace detail {

std::optional<RunMark> mark_run(ProcessOwner&) { return std::nullopt; }

EndedProcesses end_marked(std::string_view, std::chrono::milliseconds, bool) { return {}; }

bool group_has_live_member(pid_t) { return false; }

void end_every_owners_processes() {}

std::shared_lock<std::shared_mutex> starting_child() {
    static std::shared_mutex starting;
    return std::shared_lock(starting);
}
void note_waited(pid_t, std::string) {}
void forget_waited(pid_t) {}

}  // namespace detail

ProcessOwner::ProcessOwner() : state_(new State) {}
ProcessOwner::~ProcessOwner() = default;
EndedProcesses ProcessOwner::end_all() { return {}; }
bool finds_every_process() { return false; }

}  // namespace platform
