#pragma once
// Interrupts as the operating system delivers them, queued for the watch's
// thread. Only the platform's own files include this.

#include <chrono>
#include <optional>

#include "platform/interrupt/interrupt.hpp"

namespace platform::detail {

// From now on interrupts are caught and queued (those not ignored at start).
Status install_interrupt_handlers();
// Interrupts get their earlier handling back; an interrupt that was queued
// and not taken yet is given back.
std::optional<Interruption> remove_interrupt_handlers();

struct InterruptEvent {
    enum Kind { interrupt, timeout, stop } kind;
    Interruption what;  // for `interrupt`
};
// The next queued interrupt, waiting until `until` (none: for ever).
InterruptEvent next_interrupt(std::optional<std::chrono::steady_clock::time_point> until);
// Makes the waiting next_interrupt return `stop`.
void stop_interrupt_wait();

}  // namespace platform::detail
