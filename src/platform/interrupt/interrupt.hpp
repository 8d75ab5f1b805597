#pragma once
// The user's interrupts of the whole process (POSIX: SIGINT, SIGTERM, SIGHUP;
// Windows: Ctrl-C, Ctrl-Break, closing the console) while a watch is active.
// The first one ends every running child's process tree (run_command then
// starts no child any more) and tells the watch's owner; a second one ends
// those trees for certain, removes the live folders and ends the process at
// once. An interrupt that the process ignored when it started (nohup, a
// background job) stays ignored.

#include <functional>
#include <string>

#include "platform/base/error.hpp"

namespace platform {

struct Interruption {
    std::string name;  // "SIGINT", "Ctrl-C", ...
    // What the process ends with: 128 + the signal's number on POSIX,
    // STATUS_CONTROL_C_EXIT (0xC000013A) on Windows.
    int exit_status = 0;
};

struct InterruptActions {
    // On the first interrupt, on the watch's own thread, before any running
    // child is asked to end.
    std::function<void(const Interruption&)> first;
    // On a second one, on the watch's own thread, first: the process then
    // ends its children and their processes, removes the live folders and
    // ends with its exit status. A run ending as its children are ended can
    // get on meanwhile; this is where its owner stops it from going on.
    std::function<void(const Interruption&)> again;
};

// Interrupts caught from the first steps of a program, before it makes
// anything that only a watch would clean up (a folder made and removed at
// once, say), and kept for the watch that starts later. One that came while
// no watch took it ends the process with its exit status when the hold ends.
class InterruptHold {
public:
    static Result<InterruptHold> start();
    InterruptHold(InterruptHold&& other) noexcept;
    InterruptHold& operator=(InterruptHold&&) = delete;
    InterruptHold(const InterruptHold&) = delete;
    InterruptHold& operator=(const InterruptHold&) = delete;
    ~InterruptHold();

private:
    InterruptHold() = default;
    bool active_ = false;
};

// Watches the interrupts of the process, one watch at a time; it takes over
// the interrupts a hold kept.
class InterruptWatch {
public:
    static Result<InterruptWatch> start(InterruptActions actions);
    InterruptWatch(InterruptWatch&& other) noexcept;
    InterruptWatch& operator=(InterruptWatch&&) = delete;
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;
    // Stops watching: interrupts get the handling they had before.
    ~InterruptWatch();

private:
    InterruptWatch() = default;
    bool active_ = false;
};

}  // namespace platform
