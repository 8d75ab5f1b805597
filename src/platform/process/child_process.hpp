#pragma once
// The operating system's part of a run: one child started on three new pipes,
// with the few steps that differ by system. process_posix.cpp and
// process_win32.cpp each define ChildProcess; process.cpp takes a run through
// its steps. Only the platform's own files include this.

#include <chrono>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/process/process.hpp"
#include "platform/process/running_children.hpp"

namespace platform::detail {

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

class ChildProcess {
public:
    // Makes the pipes and starts the command on them, in a group of its own
    // (POSIX: a process group; Windows: a job) so that its whole tree can be
    // ended together. Our copies of the child's ends are closed by then.
    static Result<ChildProcess> start(const Command& command);
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // What is left of the child goes: POSIX reaps it, Windows lets go of the
    // processes of its job. By then no one may end its tree any more.
    ~ChildProcess();

    // How the child's tree is ended.
    TreeEnd tree_end() const;
    // Our end of its standard input closes unwritten: end-of-input at once.
    void close_input();
    // Writes the bytes to its standard input, then closes our end. A child
    // that ends before it read them all is no error.
    void write_input(std::string_view bytes);
    // Reads both output streams at the same time to their end (every process
    // holding them has closed them). POSIX stops early once the tree was ended
    // for certain, as a process that left it may hold the streams. An error
    // when a reader could not be started or a read failed: the streams are
    // then not whole. A stream left without a reader is closed, so that writes
    // to it fail instead of blocking.
    Status drain(RunResult& result);
    // Waits until the child has ended and gives its exit status.
    Status wait(ExitStatus& status);
    // After wait, once the tree was ended: waits until no process of the
    // child's tree is alive any more, as one that holds none of its streams
    // may outlive it; with an owner, one that left the tree is ended too.
    // Gives false when some process was still alive `after_kill` after the
    // tree was ended for certain.
    bool wait_tree(std::chrono::milliseconds after_kill);
    // Whether ending its tree reaches every process it started (Windows: the
    // job; POSIX: with an owner, where every process can be found).
    bool reaches_every_process() const;

private:
    struct State;
    explicit ChildProcess(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Starts the command on this process's own three standard streams, in this
// process's group (POSIX) or, with `leave_group`, one of its own, and in no
// job (Windows); nothing of the child is kept.
Status start_on_own_streams(const Command& command, bool leave_group);

// "program not found on the search path: NAME", an error of the system's
// not-found code `os_code`, with the program as its path.
Error program_not_found(const std::filesystem::path& program, std::int64_t os_code);

}  // namespace platform::detail
