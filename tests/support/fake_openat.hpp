#pragma once
// The platform's openat for the length of a scope, through the test's own
// steps around the system's call: one to change the tree, or to refuse the
// call with an errno, just before it is made, and one just after. The POSIX
// tests use it to step in where only another process could: a folder
// swapped for a link, refilled, removed, or refused.

#include <cerrno>
#include <fcntl.h>

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/base/posix_calls.hpp"
#include "support/injected_calls.hpp"

namespace test_support {

class FakeOpenat {
public:
    // The name the call opens, relative to its folder; an errno refuses the
    // call, which then fails with it and does not reach the system.
    using Before = std::function<std::optional<int>(std::string_view name)>;
    using After = std::function<void(std::string_view name)>;

    explicit FakeOpenat(Before before, After after = {})
        : before_(std::move(before)), after_(std::move(after)), previous_(std::exchange(current(), this)) {
        injected_.emplace(platform::detail::posix_calls(), [](auto& calls) { calls.openat = &FakeOpenat::call; });
    }
    // The system's call back first, so that no call meets a fake half gone.
    ~FakeOpenat() {
        injected_.reset();
        current() = previous_;
    }
    FakeOpenat(const FakeOpenat&) = delete;
    FakeOpenat& operator=(const FakeOpenat&) = delete;

private:
    static FakeOpenat*& current() {
        static FakeOpenat* in_use = nullptr;
        return in_use;
    }
    static int call(int dir, const char* name, int flags) {
        FakeOpenat& fake = *current();
        if (fake.before_)
            if (const auto refused = fake.before_(name)) {
                errno = *refused;
                return -1;
            }
        const int fd = ::openat(dir, name, flags);
        const int error = errno;
        if (fake.after_) fake.after_(name);
        errno = error;
        return fd;
    }

    Before before_;
    After after_;
    FakeOpenat* previous_;
    std::optional<InjectedCalls<platform::detail::PosixCalls>> injected_;
};

}  // namespace test_support
