#pragma once
// Windows: what an owner keeps of its runs, the job of each. A job holds every
// process that its run started: a process cannot leave it, whatever flags
// (DETACHED_PROCESS, CREATE_NEW_PROCESS_GROUP) it starts a child with, as
// ours allow no breakaway. A kept job still ends what it holds when it is
// closed. Only the platform's Windows files include this.

#include <chrono>

#include "platform/base/win32_handle.hpp"
#include "platform/process/owner.hpp"

namespace platform::detail {

// Keeps the job of a run that has ended: its processes end with the owner's.
void keep_job(ProcessOwner& owner, win32::Handle job);
// Until no process of the job is alive; false when one still is after
// `patience`, or when the job cannot be asked.
bool wait_job_empty(HANDLE job, std::chrono::milliseconds patience);

}  // namespace platform::detail
