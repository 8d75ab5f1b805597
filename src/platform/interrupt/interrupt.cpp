#include "platform/interrupt/interrupt.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/base/thread.hpp"
#include "platform/fs/live_folders.hpp"
#include "platform/interrupt/interrupt_source.hpp"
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

void watch(const InterruptActions& actions) {
    std::optional<std::chrono::steady_clock::time_point> grace_ends;
    for (;;) {
        const detail::InterruptEvent event = detail::next_interrupt(grace_ends);
        switch (event.kind) {
            case detail::InterruptEvent::stop: return;
            case detail::InterruptEvent::timeout:
                detail::force_end_all_children();
                grace_ends.reset();
                break;
            case detail::InterruptEvent::interrupt:
                if (record(event.what)) {
                    // The owner knows first, so that it counts no run it ends as a result.
                    if (actions.first) actions.first(event.what);
                    detail::end_all_children();
                    grace_ends = std::chrono::steady_clock::now() + detail::tree_end_grace;
                    break;
                }
                detail::force_end_all_children();
                remove_live_folders();
                if (actions.again) actions.again(event.what);
                // _Exit runs no atexit handlers: put the console back first.
                restore_console();
                std::_Exit(event.what.exit_status);
        }
    }
}

}  // namespace

Result<InterruptWatch> InterruptWatch::start(InterruptActions actions) {
    WatchState& s = state();
    std::lock_guard lock(s.mutex);
    if (s.active) return custom_error(ErrorKind::already_exists, "interrupts are watched already");
    if (Status installed = detail::install_interrupt_handlers(); !installed) return installed.error();
    auto started = start_thread([actions = std::move(actions)] { watch(actions); });
    if (!started) {
        (void)detail::remove_interrupt_handlers();
        return started.error();
    }
    s.thread = std::move(started).value();
    s.active = true;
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
    // One that came after the thread stopped still counts.
    if (auto late = detail::remove_interrupt_handlers()) (void)record(*late);
    std::lock_guard lock(s.mutex);
    s.active = false;
}

}  // namespace platform
