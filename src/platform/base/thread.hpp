#pragma once
// Starting a thread as an error value: std::thread says that the system
// could not start one by throwing, which must not cross the platform layer.

#include <system_error>
#include <thread>
#include <utility>

#include "platform/base/error.hpp"

namespace platform {

namespace detail {
// True when this start is to fail as if the system had run out of threads;
// see fail_thread_start.
bool thread_start_refused();
}  // namespace detail

// A thread running f(args...), or why the system could not start one.
template <class F, class... Args>
Result<std::thread> start_thread(F&& f, Args&&... args) {
    if (detail::thread_start_refused())
        return from_error_code(std::make_error_code(std::errc::resource_unavailable_try_again));
    try {
        return std::thread(std::forward<F>(f), std::forward<Args>(args)...);
    } catch (const std::system_error& error) {
        return from_error_code(error.code());
    }
}

// For tests of the error paths: the `nth` start_thread from now (1: the next
// one) fails as the system fails it when it has no threads to give; 0 makes
// none fail. Counted across the whole process.
void fail_thread_start(unsigned nth);

}  // namespace platform
