// Linux: the owner of every process its runs start (owner.hpp). Each run's
// child starts under a keeper of its own (keeper_posix.hpp); a keeper that
// still holds processes once its run is over is kept here until end_all.

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/process/owner_posix.hpp"
#include "platform/process/proc_linux.hpp"

namespace platform {

struct ProcessOwner::State {
    std::mutex mutex;
    std::vector<std::unique_ptr<detail::Keeper>> held;
};

namespace detail {

void hold_for_owner(ProcessOwner& owner, std::unique_ptr<Keeper> keeper) {
    ProcessOwner::State& state = owner.state();
    const std::lock_guard lock(state.mutex);
    state.held.push_back(std::move(keeper));
}

bool group_has_live_member(pid_t group) {
    bool found = false;
    // /proc unreadable: no way to tell a zombie, taken as ended.
    (void)each_process([&](pid_t, const ProcessStat& stat) {
        found = found || (stat.group == group && stat.state != 'Z' && stat.state != 'X');
    });
    return found;
}

void end_every_owners_processes() { end_below_every_keeper(std::chrono::seconds(2)); }

}  // namespace detail

namespace {
// How long an owner waits for what it ended to be gone.
constexpr std::chrono::milliseconds owner_patience{5000};
}  // namespace

ProcessOwner::ProcessOwner() : state_(new State) {}

ProcessOwner::~ProcessOwner() { (void)end_all(); }

EndedProcesses ProcessOwner::end_all() {
    std::vector<std::unique_ptr<detail::Keeper>> held;
    {
        const std::lock_guard lock(state_->mutex);
        held.swap(state_->held);
    }
    EndedProcesses ended;
    std::vector<std::unique_ptr<detail::Keeper>> again;
    for (auto& keeper : held) {
        EndedProcesses one = keeper->end(owner_patience);
        ended.count += one.count;
        if (!one.error) continue;
        if (!ended.error) ended.error = std::move(one.error);
        // Looked for again next time, unless nothing can reach it any more.
        if (!keeper->finished() && !keeper->gone()) again.push_back(std::move(keeper));
    }
    if (!again.empty()) {
        const std::lock_guard lock(state_->mutex);
        for (auto& keeper : again) state_->held.push_back(std::move(keeper));
    }
    return ended;
}

bool finds_every_process() { return detail::keepers_work(); }

void prepare_process_owners() { detail::make_spawner_now(); }

}  // namespace platform
