#pragma once
// The owner of every process that its runs start, also of one that left its
// run's process group or session (setsid, a double fork) or console group:
// none of them outlives the owner. A run made for an owner is still over when
// its child has ended and both streams have closed; what it left running
// stays the owner's until end_all() or the owner's end.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/error.hpp"

namespace platform {

struct EndedProcesses {
    std::size_t count = 0;       // processes that were still alive and were ended
    std::optional<Error> error;  // some could not be looked for, or would not end
};

class ProcessOwner {
public:
    ProcessOwner();
    ProcessOwner(const ProcessOwner&) = delete;
    ProcessOwner& operator=(const ProcessOwner&) = delete;
    // Ends whatever is still alive.
    ~ProcessOwner();

    // Ends every process that a run made for this owner started and that is
    // still alive, wherever it went; the owner may make runs again after.
    EndedProcesses end_all();

    // Each system's: what the owner keeps of its runs.
    struct State;
    State& state() { return *state_; }

private:
    std::unique_ptr<State> state_;
};

// Whether an owner finds every process its runs started, also one that left
// its run's process group: on Windows a job holds them all; on Linux each
// run's keeper, the subreaper of all the run starts, where the kernel makes
// subreapers and /proc lists processes. Elsewhere only a run's process group
// is reached.
bool finds_every_process();

// What a run ended before its end (its time limit, an interrupt) was stopped
// with, in the words every message about it uses: "stopped with every process
// it started", or, where only its process group was reached, "stopped with
// the processes that stayed in its process group".
std::string stopped_with(bool every_process);

// Makes ready what owners need, best while the process is small and has one
// thread (Linux: the spawner of keepers, a copy of this process; made later,
// it would share more of this process's pages, each of which this process
// then copies at its first write). Optional: the first run does it otherwise.
void prepare_process_owners();

namespace detail {
// The first step of ending the whole process at once: every owner's
// processes are ended, without waiting for them.
void end_every_owners_processes();
}  // namespace detail

}  // namespace platform
