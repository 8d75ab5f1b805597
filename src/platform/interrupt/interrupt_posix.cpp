#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include "platform/interrupt/interrupt_source.hpp"

namespace platform::detail {
namespace {

struct Watched {
    int signal;
    const char* name;
};
constexpr std::array<Watched, 3> watched{{{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}};

// The handler only writes the signal's number into this pipe; the watch's
// thread reads it. A 0 byte asks that thread to stop. Made once, kept open.
int wake_pipe[2] = {-1, -1};

struct Saved {
    bool caught = false;
    struct sigaction previous {};
};
std::array<Saved, watched.size()> saved;

extern "C" void on_signal(int signal) {
    const int saved_errno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds enough to wake the reader.
    [[maybe_unused]] const ssize_t written = ::write(wake_pipe[1], &byte, 1);
    errno = saved_errno;
}

Interruption interruption_of(int signal) {
    for (const Watched& w : watched)
        if (w.signal == signal) return {w.name, 128 + signal};
    return {"signal " + std::to_string(signal), 128 + signal};
}

void write_byte(unsigned char byte) { [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &byte, 1); }

// The next byte, when one comes within `timeout_ms` (-1: for ever).
std::optional<unsigned char> read_byte(int timeout_ms) {
    pollfd fd{wake_pipe[0], POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&fd, 1, timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        unsigned char byte = 0;
        const ssize_t n = ::read(wake_pipe[0], &byte, 1);
        if (n == 1) return byte;
        if (n < 0 && errno == EINTR) continue;
        return std::nullopt;
    }
}

}  // namespace

Status install_interrupt_handlers() {
    if (wake_pipe[0] < 0) {
        if (::pipe2(wake_pipe, O_CLOEXEC) != 0) return last_os_error();
        // The handler must never block.
        ::fcntl(wake_pipe[1], F_SETFL, ::fcntl(wake_pipe[1], F_GETFL) | O_NONBLOCK);
    }
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < watched.size(); ++i) {
        Saved& s = saved[i];
        if (::sigaction(watched[i].signal, nullptr, &s.previous) != 0) return last_os_error();
        s.caught = s.previous.sa_handler != SIG_IGN;
        if (s.caught && ::sigaction(watched[i].signal, &action, nullptr) != 0) return last_os_error();
    }
    return ok_status();
}

std::optional<Interruption> remove_interrupt_handlers() {
    for (std::size_t i = 0; i < watched.size(); ++i)
        if (saved[i].caught) ::sigaction(watched[i].signal, &saved[i].previous, nullptr);
    std::optional<Interruption> left;
    while (auto byte = read_byte(0))
        if (*byte != 0 && !left) left = interruption_of(*byte);
    return left;
}

InterruptEvent next_interrupt(std::optional<std::chrono::steady_clock::time_point> until) {
    int timeout_ms = -1;
    if (until) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - std::chrono::steady_clock::now());
        timeout_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    const auto byte = read_byte(timeout_ms);
    if (!byte) return {InterruptEvent::timeout, {}};
    if (*byte == 0) return {InterruptEvent::stop, {}};
    return {InterruptEvent::interrupt, interruption_of(*byte)};
}

void stop_interrupt_wait() { write_byte(0); }

}  // namespace platform::detail
