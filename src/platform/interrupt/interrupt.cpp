#include "platform/interrupt/interrupt.hpp"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/base/thread.hpp"
#include "platform/fs/live_folders.hpp"
#include "platform/interrupt/interrupt_source.hpp"
#include "platform/process/owner.hpp"
#include "platform/process/running_children.hpp"
#include "platform/system/console.hpp"
#include "platform/system/system.hpp"

namespace platform {
namespace {

// Never destroyed: an interrupt may come while the process is ending.
struct WatchState {
    std::mutex mutex;
    std::optional<Interruption> first;
    bool active = false;
    std::thread thread;
    bool handlers = false;  // installed, by a hold or a watch
    bool held = false;
};

WatchState& state() {
    static WatchState* instance = new WatchState;
    return *instance;
}

// Records the interrupt; true when it is the first of the process.
bool record(const Interruption& what) {
    WatchState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.first) return false;
    s.first = what;
    return true;
}

[[noreturn]] void end_at_once(const Interruption& what) {
    // _Exit runs no atexit handlers: put the console back first.
    restore_console();
    std::_Exit(what.exit_status);
}

// Acts on one event; false when the watch is to stop.
bool act(const detail::InterruptEvent& event, const InterruptActions& actions,
         std::optional<std::chrono::steady_clock::time_point>& grace_ends) {
    switch (event.kind) {
        case detail::InterruptEvent::stop: return false;
        case detail::InterruptEvent::timeout:
            detail::force_end_all_children();
            grace_ends.reset();
            return true;
        case detail::InterruptEvent::interrupt:
            if (record(event.what)) {
                // The owner knows first, so that it counts no run it ends as a result.
                if (actions.first) actions.first(event.what);
                detail::end_all_children();
                grace_ends = std::chrono::steady_clock::now() + detail::tree_end_grace;
                return true;
            }
            // Before anything ends: what ends lets a run get on with its report.
            if (actions.again) actions.again(event.what);
            detail::force_end_all_children();
            // Before the folders go: a process left running may be writing into one.
            detail::end_every_owners_processes();
            remove_live_folders();
            end_at_once(event.what);
    }
    return true;
}

// `caught_up` is told once what came before the watch (kept by a hold) has
// been acted on, so that its owner knows of it before it goes on.
void watch(const InterruptActions& actions, std::promise<void>& caught_up) {
    std::optional<std::chrono::steady_clock::time_point> grace_ends;
    for (;;) {
        const detail::InterruptEvent event = detail::next_interrupt(std::chrono::steady_clock::now());
        if (event.kind == detail::InterruptEvent::timeout) break;
        if (!act(event, actions, grace_ends)) return caught_up.set_value();
    }
    caught_up.set_value();
    while (act(detail::next_interrupt(grace_ends), actions, grace_ends)) {
    }
}

// Once per process until they are removed: a second install would take our
// own handler for the one to give back.
Status install_handlers(WatchState& s) {
    if (s.handlers) return ok_status();
    if (Status installed = detail::install_interrupt_handlers(); !installed) return installed.error();
    s.handlers = true;
    return ok_status();
}

std::optional<Interruption> remove_handlers(WatchState& s) {
    s.handlers = false;
    return detail::remove_interrupt_handlers();
}

}  // namespace

Result<InterruptHold> InterruptHold::start() {
    WatchState& s = state();
    std::lock_guard lock(s.mutex);
    if (Status installed = install_handlers(s); !installed) return installed.error();
    s.held = true;
    InterruptHold made;
    made.active_ = true;
    return made;
}

InterruptHold::InterruptHold(InterruptHold&& other) noexcept : active_(std::exchange(other.active_, false)) {}

InterruptHold::~InterruptHold() {
    if (!active_) return;
    WatchState& s = state();
    std::optional<Interruption> kept;
    {
        std::lock_guard lock(s.mutex);
        s.held = false;
        // A watch that ran has given the handlers back already.
        if (s.active || !s.handlers) return;
        kept = remove_handlers(s);
    }
    if (kept) {
        std::fflush(nullptr);
        end_at_once(*kept);
    }
}

Result<InterruptWatch> InterruptWatch::start(InterruptActions actions) {
    WatchState& s = state();
    auto caught_up = std::make_shared<std::promise<void>>();
    const std::future<void> acted_on = caught_up->get_future();
    {
        std::lock_guard lock(s.mutex);
        if (s.active) return custom_error(ErrorKind::already_exists, "interrupts are watched already");
        if (Status installed = install_handlers(s); !installed) return installed.error();
        auto started = start_thread([actions = std::move(actions), caught_up] { watch(actions, *caught_up); });
        if (!started) {
            if (!s.held) (void)remove_handlers(s);
            return started.error();
        }
        s.thread = std::move(started).value();
        s.active = true;
    }
    // Unlocked: acting on an interrupt takes the lock.
    acted_on.wait();
    InterruptWatch made;
    made.active_ = true;
    return made;
}

InterruptWatch::InterruptWatch(InterruptWatch&& other) noexcept
    : active_(std::exchange(other.active_, false)) {}

InterruptWatch::~InterruptWatch() {
    if (!active_) return;
    WatchState& s = state();
    detail::stop_interrupt_wait();
    s.thread.join();
    std::lock_guard lock(s.mutex);
    // One that came after the thread stopped still counts.
    if (auto late = remove_handlers(s)) {
        if (!s.first) s.first = *late;
    }
    s.active = false;
}

}  // namespace platform
