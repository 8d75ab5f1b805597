#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/base/windows.hpp"
#include "platform/interrupt/interrupt_source.hpp"

namespace platform::detail {
namespace {

// The system calls the handler on a thread of its own, so it may take a lock.
// Never destroyed: an event may come while the process is ending.
struct Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<DWORD> events;
    bool stop = false;
};

Queue& queue() {
    static Queue* instance = new Queue;
    return *instance;
}

Interruption interruption_of(DWORD event) {
    // STATUS_CONTROL_C_EXIT, what a process ended by Ctrl-C ends with.
    constexpr int status = static_cast<int>(0xC000013Au);
    switch (event) {
        case CTRL_C_EVENT: return {"Ctrl-C", status};
        case CTRL_BREAK_EVENT: return {"Ctrl-Break", status};
        default: return {"closing the console", status};
    }
}

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    Queue& q = queue();
    {
        std::lock_guard lock(q.mutex);
        q.events.push_back(event);
    }
    q.changed.notify_all();
    // After a close the system ends the process as soon as this returns (or
    // a few seconds later): keep it until the watch has ended it.
    if (event == CTRL_CLOSE_EVENT) ::Sleep(INFINITE);
    return TRUE;
}

}  // namespace

Status install_interrupt_handlers() {
    {
        Queue& q = queue();
        std::lock_guard lock(q.mutex);
        q.stop = false;
    }
    if (!::SetConsoleCtrlHandler(on_console_event, TRUE)) return last_os_error();
    return ok_status();
}

std::optional<Interruption> remove_interrupt_handlers() {
    ::SetConsoleCtrlHandler(on_console_event, FALSE);
    Queue& q = queue();
    std::lock_guard lock(q.mutex);
    std::optional<Interruption> left;
    if (!q.events.empty()) left = interruption_of(q.events.front());
    q.events.clear();
    return left;
}

InterruptEvent next_interrupt(std::optional<std::chrono::steady_clock::time_point> until) {
    Queue& q = queue();
    std::unique_lock lock(q.mutex);
    const auto ready = [&] { return q.stop || !q.events.empty(); };
    if (until) {
        if (!q.changed.wait_until(lock, *until, ready)) return {InterruptEvent::timeout, {}};
    } else {
        q.changed.wait(lock, ready);
    }
    if (!q.events.empty()) {
        const DWORD event = q.events.front();
        q.events.pop_front();
        return {InterruptEvent::interrupt, interruption_of(event)};
    }
    q.stop = false;
    return {InterruptEvent::stop, {}};
}

void stop_interrupt_wait() {
    Queue& q = queue();
    {
        std::lock_guard lock(q.mutex);
        q.stop = true;
    }
    q.changed.notify_all();
}

}  // namespace platform::detail
