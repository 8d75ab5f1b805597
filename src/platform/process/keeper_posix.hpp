#pragma once
// A keeper (Linux, keeper_linux.cpp) is a small process of ours that one
// run's child starts under, as an init does for a container: the subreaper of
// everything the child starts. The kernel hands every orphan below it to the keeper, so
// what a run left running is known by the kernel's parent links, which no
// process can rewrite or shed (a cleared environment, a new session, a
// double fork change nothing). When the test ends, the keeper ends every
// process below it, again and again until none is left, also one that forks
// meanwhile; when this process goes, its keepers end theirs. A keeper whose
// run left nothing waits for another run, which then costs no fork. Other POSIX
// systems have none (owner_posix.cpp): keepers_work() is false there, and
// their runs start as they are. Only the platform's POSIX files include this.

#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/base/error.hpp"
#include "platform/base/posix_fd.hpp"
#include "platform/process/process.hpp"

namespace platform::detail {

// What the run's child is started with.
struct SpawnRequest {
    const char* path;
    char* const* argv;
    char* const* envp;
    // The child's ends of its three pipes, for its 0, 1 and 2.
    std::array<int, 3> streams;
};

// The suite's side of one run's keeper.
class Keeper {
public:
    // Asks a keeper to start the child: an idle one, else a new one. An
    // error when no keeper could be asked; whether the child started is
    // told by started().
    static Result<std::unique_ptr<Keeper>> start(const SpawnRequest& request);
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;
    // The keeper, told to go, ends what is left below it.
    ~Keeper();

    // Until the keeper has said whether the child started: an error when it
    // or the keeper could not (the child's error is the one posix_spawn
    // gave). Not waited for at the start, so that the run's streams are
    // read meanwhile.
    Status started();
    // The child, once started() has said it started.
    pid_t child() const { return child_; }
    // Until the child has ended, after started(); it stays unreaped, so
    // that its process group's id is not taken meanwhile.
    Status wait_child(ExitStatus& status);
    // From any thread: SIGTERM to the child's process group, or (for
    // certain) SIGKILL to every process below the keeper.
    void terminate();
    void kill();
    // After wait_child: the child is reaped. True when processes it left
    // are still running below the keeper, which then keeps them.
    bool release();
    // Ends every process below the keeper and waits at most `patience` for
    // the keeper to say that none is left; the number ended, or why not all.
    EndedProcesses end(std::chrono::milliseconds patience);
    // Whether the keeper has ended and holds nothing any more.
    bool finished() const { return finished_; }
    // Whether it hung up: ended, or killed by something else.
    bool gone() const { return gone_; }

private:
    explicit Keeper(posix::Fd channel) : channel_(std::move(channel)) {}
    struct Report;
    // The keeper on `channel`, asked to start a child, listed for an
    // interrupt that ends every keeper at once.
    static std::unique_ptr<Keeper> asked(posix::Fd channel);
    // The next report, waiting until `until` (none: for ever); none when the
    // time passed, or the keeper is gone (`gone_` set).
    std::optional<Report> next_report(std::optional<std::chrono::steady_clock::time_point> until);
    void send(char command);
    // Takes note of a report that the keeper holds nothing; false for another.
    bool note_end(const Report& report);

    pid_t child_ = -1;
    Status start_error_ = ok_status();
    posix::Fd channel_;
    bool gone_ = false;      // the keeper hung up
    bool finished_ = false;  // it said that nothing is left below it
    bool idle_ = false;      // and that it waits for another run
    // Told to end the child's tree; set from the thread of a time limit or
    // an interrupt, before the run leaves the list of running children.
    std::atomic<bool> asked_to_end_{false};
    std::size_t ended_ = 0;
};

// Whether runs can start under keepers here: the kernel makes subreapers
// and /proc lists processes.
bool keepers_work();

// Makes the spawner of keepers now rather than at the first kept run.
void make_spawner_now();

// The first step of ending the whole process at once: every keeper ends
// what is below it; waits at most `patience` for them all.
void end_below_every_keeper(std::chrono::milliseconds patience);

}  // namespace platform::detail
