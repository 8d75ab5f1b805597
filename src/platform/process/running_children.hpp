#pragma once
// The children of run_command while they run, in one process-wide list, so
// that a run's time limit or an interrupt of the whole process can end a
// child together with every process it started. A child is only ever ended
// for one of those two reasons. Only the platform's own files include this.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/base/error.hpp"

namespace platform::detail {

// How long a tree asked to end gets before it is ended for certain.
inline constexpr std::chrono::milliseconds tree_end_grace{2000};

// How the platform ends one child's process tree.
struct TreeEnd {
    // Asks the tree to end (POSIX: SIGTERM to its process group).
    std::function<void()> terminate;
    // Ends it for certain and lets the readers of its streams stop at once.
    std::function<void()> kill;
};

enum class EndReason { none, time_limit, interrupt };

class RunningChild {
public:
    // Listed until close(); refused once the process has been interrupted.
    static Result<std::unique_ptr<RunningChild>> open();
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;
    ~RunningChild();

    // Once the child exists. A request that came before is carried out now.
    void attach(TreeEnd end);
    // The first reason is kept.
    void request_end(EndReason why);
    void force_end();
    EndReason reason() const;

    // The run is over: wakes whoever waits for that.
    void finish();
    // True when the run was over before `deadline`.
    bool wait_finished_until(std::chrono::steady_clock::time_point deadline);

    // Leaves the list: no one ends the tree after this returns.
    void close();

private:
    RunningChild() = default;

    mutable std::mutex mutex_;
    std::condition_variable finished_changed_;
    bool finished_ = false;
    std::optional<TreeEnd> end_;
    EndReason reason_ = EndReason::none;
    bool forced_ = false;
    bool listed_ = false;
};

// Takes the first step of an interrupt: no child starts any more, and every
// running one is asked to end.
void end_all_children();
// Takes the second step, after the grace or on a second interrupt.
void force_end_all_children();

// The error of a run that was ended, or nothing for a run that ended by itself.
// `tree_gone`: no process of its tree was left alive; `every`: its tree held
// every process it started, not only those that stayed in its group.
std::optional<Error> end_error(EndReason reason, std::optional<std::chrono::milliseconds> limit,
                               bool tree_gone = true, bool every = true);

}  // namespace platform::detail
