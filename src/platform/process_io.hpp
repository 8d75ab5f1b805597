#pragma once
// The part of a run that is the same on every platform: both output streams
// read on threads of their own while the child runs, its input closed, the
// wait, and the readers joined. Only process_*.cpp include this.

#include <functional>
#include <string>

#include "process.hpp"

namespace platform::detail {

struct ChildStreams {
    std::function<void(std::string&)> read_out;  // reads standard output to its end
    std::function<void(std::string&)> read_err;  // the same for standard error
    std::function<void()> close_input;           // our end of the child's standard input
    std::function<void()> close_out;             // our end of a stream left without a reader
    std::function<void()> close_err;
    std::function<Status(ExitStatus&)> wait;     // until the child has ended
};

// The streams of a child started on three pipes, each with read_end and
// write_end owners; `drain` reads one of our read ends to its end.
template <class Pipe, class Drain>
ChildStreams pipe_streams(Pipe& in, Pipe& out, Pipe& err, Drain drain) {
    ChildStreams streams;
    streams.read_out = [end = out.read_end.get(), drain](std::string& bytes) { drain(end, bytes); };
    streams.read_err = [end = err.read_end.get(), drain](std::string& bytes) { drain(end, bytes); };
    streams.close_input = [&in] { in.write_end.reset(); };
    streams.close_out = [&out] { out.read_end.reset(); };
    streams.close_err = [&err] { err.read_end.reset(); };
    return streams;
}

// A reader that cannot be started leaves nothing running: the child gets
// end-of-input, a stream without a reader is closed so that writes to it fail
// instead of blocking, the child is waited for, and the exception goes on.
Result<RunResult> collect_run(const ChildStreams& child);

}  // namespace platform::detail
