#pragma once
// Pieces of a run shared by the process_*.cpp files: the child's three pipes,
// the watch of its time limit, and a collector that reads both output streams
// on threads of their own while the child runs, closes its input, waits and
// joins the readers (the POSIX build drains both streams from one loop
// instead). Only process_*.cpp include this.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

#include "process.hpp"
#include "running_children.hpp"

namespace platform::detail {

struct ChildStreams {
    std::function<void(std::string&)> read_out;  // reads standard output to its end
    std::function<void(std::string&)> read_err;  // the same for standard error
    std::function<void()> close_input;           // our end of the child's standard input
    std::function<void()> close_out;             // our end of a stream left without a reader
    std::function<void()> close_err;
    std::function<Status(ExitStatus&)> wait;     // until the child has ended
};

// The three pipes of a child; each Pipe owns a read_end and a write_end.
template <class Pipe>
struct ChildPipes {
    Pipe in, out, err;
};

template <class MakePipe>
auto make_child_pipes(MakePipe make_pipe) {
    using Pipes = ChildPipes<typename std::invoke_result_t<MakePipe>::value_type>;
    auto in = make_pipe();
    if (!in) return Result<Pipes>(in.error());
    auto out = make_pipe();
    if (!out) return Result<Pipes>(out.error());
    auto err = make_pipe();
    if (!err) return Result<Pipes>(err.error());
    return Result<Pipes>(Pipes{std::move(in).value(), std::move(out).value(), std::move(err).value()});
}

// The streams of a child started on these pipes; `drain` reads one of our
// read ends to its end.
template <class Pipe, class Drain>
ChildStreams pipe_streams(ChildPipes<Pipe>& pipes, Drain drain) {
    ChildStreams streams;
    streams.read_out = [end = pipes.out.read_end.get(), drain](std::string& bytes) { drain(end, bytes); };
    streams.read_err = [end = pipes.err.read_end.get(), drain](std::string& bytes) { drain(end, bytes); };
    streams.close_input = [&pipes] { pipes.in.write_end.reset(); };
    streams.close_out = [&pipes] { pipes.out.read_end.reset(); };
    streams.close_err = [&pipes] { pipes.err.read_end.reset(); };
    return streams;
}

// A run's time limit, watched on a thread of its own while the run lasts: once
// it passes the tree is asked to end, and after the grace it is ended for
// certain. Without a limit nothing is started.
class TimeLimitWatch {
public:
    // A watch that cannot be started ends the tree at once, so that the run
    // cannot outlast its limit, and the exception goes on.
    TimeLimitWatch(RunningChild& running, std::optional<std::chrono::milliseconds> limit);
    TimeLimitWatch(const TimeLimitWatch&) = delete;
    TimeLimitWatch& operator=(const TimeLimitWatch&) = delete;
    // The run is over: the watch stops.
    ~TimeLimitWatch();

private:
    RunningChild& running_;
    std::thread thread_;
};

// The run of a started child, listed in `running` (already attached). With a
// time limit a watch ends the tree once it passes; an interrupt may end it at
// any time; either way the result is the error that says so.
// A reader that cannot be started leaves nothing running: the child gets
// end-of-input, a stream without a reader is closed so that writes to it fail
// instead of blocking, the child is waited for, and the exception goes on.
Result<RunResult> collect_run(const ChildStreams& child, RunningChild& running,
                              std::optional<std::chrono::milliseconds> time_limit);

}  // namespace platform::detail
