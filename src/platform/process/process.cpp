// What a run is on every system, and only that: the steps of run_command
// (listed, watched, started, drained, waited for, its tree ended, its result
// or error), written once. The operating system's part is ChildProcess, in
// process_posix.cpp and process_win32.cpp.

#include "platform/process/process.hpp"

#include <functional>
#include <thread>

#include "platform/base/thread.hpp"
#include "platform/process/child_process.hpp"

namespace platform {

Command& Command::arg(std::string value) {
    args.push_back(std::move(value));
    return *this;
}

Command& Command::env(std::string name, const std::filesystem::path& value) {
    env_overrides.emplace_back(std::move(name), value.native());
    return *this;
}

Command& Command::env_text(std::string name, std::string_view value) {
    env_overrides.emplace_back(std::move(name), native_from_utf8(value));
    return *this;
}

Command& Command::unset(std::string name) {
    env_removed.push_back(std::move(name));
    return *this;
}

std::int32_t run_exit_code(const RunResult& result) {
    if (!result.status.code) return -1;
    // Two's complement: codes from 0x80000000 up read as negative numbers.
    return static_cast<std::int32_t>(*result.status.code);
}

namespace {

using detail::RunningChild;

// Ends the tree once the limit passes, and for certain after the grace.
void watch_time_limit(RunningChild& running, std::chrono::steady_clock::time_point deadline) {
    if (running.wait_finished_until(deadline)) return;
    running.request_end(detail::EndReason::time_limit);
    if (running.wait_finished_until(std::chrono::steady_clock::now() + detail::tree_end_grace)) return;
    running.force_end();
}

// A run's time limit, watched on a thread of its own until stop().
class TimeLimitWatch {
public:
    explicit TimeLimitWatch(RunningChild& running) : running_(running) {}
    TimeLimitWatch(const TimeLimitWatch&) = delete;
    TimeLimitWatch& operator=(const TimeLimitWatch&) = delete;
    ~TimeLimitWatch() { stop(); }

    // Without a limit nothing is started.
    Status start(std::optional<std::chrono::milliseconds> limit) {
        if (!limit) return ok_status();
        auto started = start_thread(watch_time_limit, std::ref(running_),
                                    std::chrono::steady_clock::now() + *limit);
        if (!started) return started.error();
        thread_ = std::move(started).value();
        return ok_status();
    }
    // The run is over: the watch ends no tree after this returns.
    void stop() {
        running_.finish();
        if (thread_.joinable()) thread_.join();
    }

private:
    RunningChild& running_;
    std::thread thread_;
};

// Takes the run out of the list of running children before the child's
// remains go: its tree may not be ended after that.
struct Unlisted {
    RunningChild& running;
    ~Unlisted() { running.close(); }
};

}  // namespace

Status start_detached(const Command& command, bool leave_group) {
    return detail::start_on_own_streams(command, leave_group);
}

Error detail::program_not_found(const std::filesystem::path& program, std::int64_t os_code) {
    return os_error_in_words(os_code, "program not found on the search path: " + path_to_utf8(program), program);
}

// The steps of every run; the operating system's part is ChildProcess.
Result<RunResult> run_command(const Command& command) {
    auto listed = RunningChild::open();
    if (!listed) return listed.error();
    RunningChild& running = *listed.value();

    // Watched from before the start: a watch that cannot start leaves no child.
    TimeLimitWatch watch(running);
    if (Status watching = watch.start(command.time_limit); !watching) return watching.error();

    auto started = detail::ChildProcess::start(command);
    if (!started) return started.error();
    detail::ChildProcess& child = started.value();
    running.attach(child.tree_end());
    const Unlisted unlisted{running};

    // The input goes in beside the draining: a child may write before it reads.
    std::thread feeder;
    Status fed = ok_status();
    if (command.input) {
        auto feeding = start_thread([&child, &input = *command.input] { child.write_input(input); });
        if (feeding) {
            feeder = std::move(feeding).value();
        } else {
            fed = feeding.error();
            child.close_input();
        }
    } else {
        child.close_input();  // empty input: end-of-input at once
    }
    RunResult result{{}, CapturedStream(command.spill), CapturedStream(command.spill)};
    const Status drained = child.drain(result);
    const Status waited = child.wait(result.status);
    if (feeder.joinable()) feeder.join();
    // A run that ended by itself is over once the child and its streams are;
    // one being ended stays listed and watched until its whole tree is gone,
    // so that the kill after the grace still reaches a process that outlived
    // the child. A child that could not be waited for may still run.
    const bool tree_gone = running.reason() == detail::EndReason::none ||
                           (waited && child.wait_tree(detail::tree_end_grace));
    watch.stop();
    if (auto ended = detail::end_error(running.reason(), command.time_limit, tree_gone,
                                       child.reaches_every_process()))
        return *ended;
    if (!fed) return fed.error();
    if (!drained) return drained.error();
    if (!waited) return waited.error();
    return result;
}

}  // namespace platform
