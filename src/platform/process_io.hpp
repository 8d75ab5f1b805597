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

// A reader that cannot be started leaves nothing running: the child gets
// end-of-input, a stream without a reader is closed so that writes to it fail
// instead of blocking, the child is waited for, and the exception goes on.
Result<RunResult> collect_run(const ChildStreams& child);

}  // namespace platform::detail
