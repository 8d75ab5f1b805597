#pragma once
// POSIX: what a run asks of its owner (owner.hpp). On Linux (owner_linux.cpp)
// each run's child starts under a keeper (keeper_posix.hpp), and a keeper
// that still holds processes once its run is over goes to the run's owner,
// which ends them when the test ends. Elsewhere (owner_posix.cpp) runs start
// as they are, and only a run's process group is reached. Only the
// platform's POSIX files include this.

#include <sys/types.h>

#include <memory>

#include "platform/process/keeper_posix.hpp"
#include "platform/process/owner.hpp"

namespace platform::detail {

// The owner keeps the keeper, and what is below it, until end_all.
void hold_for_owner(ProcessOwner& owner, std::unique_ptr<Keeper> keeper);

// Whether a process other than a zombie is in the process group `group`;
// false where that cannot be told.
bool group_has_live_member(pid_t group);

}  // namespace platform::detail
