#pragma once
// Child processes: a command, its run to the end with both output streams
// drained, and the result.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/error.hpp"
#include "platform/process/captured_stream.hpp"
#include "platform/process/owner.hpp"
#include "platform/text/text.hpp"

namespace platform {

// Everything one run starts. Built for one run and then dropped.
struct Command {
    // A path, or a bare name (such as "bash") looked up on the search path.
    std::filesystem::path program;
    // UTF-8 texts, handed over as separate arguments.
    std::vector<std::string> args;
    // Set on top of the inherited environment, in this order.
    std::vector<std::pair<std::string, NativeString>> env_overrides;
    // Names the child does not get, whether inherited or overridden.
    std::vector<std::string> env_removed;
    // Written to the child's standard input, which then closes; none: it
    // closes unwritten, end-of-input at once.
    std::optional<std::string> input;
    // None: the run waits as long as the child and its streams take, and
    // nothing is ever stopped. Set: once it passes, the child and every
    // process it started are ended and the run gives a timed_out error.
    std::optional<std::chrono::milliseconds> time_limit;
    // Keeps every process the run starts, also what outlives the run, until
    // the owner ends it; it must outlive the run. None: what outlives the
    // run is let go.
    ProcessOwner* owner = nullptr;
    // Where each output stream goes on once it passes spill_threshold;
    // none: both stay in memory whatever their size.
    std::shared_ptr<SpillFolder> spill;

    explicit Command(std::filesystem::path program_) : program(std::move(program_)) {}
    Command& arg(std::string value);
    // A path value goes over exactly as it is.
    Command& env(std::string name, const std::filesystem::path& value);
    // A UTF-8 text value.
    Command& env_text(std::string name, std::string_view value);
    Command& unset(std::string name);
};

struct ExitStatus {
    // The exit code where the platform reports one (on Windows always).
    std::optional<std::uint32_t> code;
    // POSIX: the signal that ended the child.
    std::optional<int> signal;
};

// The outcome of a run that started and was waited for.
// The streams are not named stdout/stderr: those are macros on some C runtimes.
struct RunResult {
    ExitStatus status;
    CapturedStream stdout_bytes;
    CapturedStream stderr_bytes;
};

// Starts the command with three new pipes, writes its input (on a thread of
// its own, while the output is drained) or closes its standard input unwritten, drains both output streams at the same time to their end and waits for the
// child. An error means the child could not be started or waited for, that a
// thread the run needs could not be started, or that the child was ended: its
// time limit passed (timed_out), or the process was interrupted
// (interrupted); no child starts after an interrupt.
Result<RunResult> run_command(const Command& command);

// Starts the command on this process's own three standard streams and does not
// wait for it: it may outlive this process, holding those streams open. For a
// program that ends soon after; an error means the child could not be started.
// `leave_group`: in a process group of its own (POSIX: a new session;
// Windows: a new process group, without a console), as a daemon starts.
Status start_detached(const Command& command, bool leave_group = false);

// The exit status as a signed 32-bit integer; -1 when there is no exit code.
std::int32_t run_exit_code(const RunResult& result);

}  // namespace platform
