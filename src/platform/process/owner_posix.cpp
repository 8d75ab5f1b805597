// POSIX systems other than Linux: no subreaper, so no keeper: runs start as
// they are, an owner reaches only what stayed in its runs' process groups
// (which the run itself ends), and what left them is let go.

#include "platform/process/owner_posix.hpp"

namespace platform {

struct ProcessOwner::State {};

namespace detail {

bool keepers_work() { return false; }

// No keeper is ever made here: keepers_work() says so before a run asks.
Result<std::unique_ptr<Keeper>> Keeper::start(const SpawnRequest&) {
    return custom_error(ErrorKind::other, "this system has no keepers of runs");
}
Keeper::~Keeper() = default;
Status Keeper::wait_child(ExitStatus&) { return custom_error(ErrorKind::other, "no keeper"); }
void Keeper::terminate() {}
void Keeper::kill() {}
bool Keeper::release() { return false; }

void hold_for_owner(ProcessOwner&, std::unique_ptr<Keeper>) {}

bool group_has_live_member(pid_t) { return false; }

void end_below_every_keeper(std::chrono::milliseconds) {}
void make_spawner_now() {}
void end_every_owners_processes() {}

}  // namespace detail

ProcessOwner::ProcessOwner() : state_(new State) {}
ProcessOwner::~ProcessOwner() = default;
EndedProcesses ProcessOwner::end_all() { return {}; }
bool finds_every_process() { return false; }
void prepare_process_owners() {}

}  // namespace platform
