#pragma once
// The one owner of an operating-system handle: a descriptor, a HANDLE, a
// search handle, memory the system allocated. Traits say what a handle is:
//   using type = ...;                  the raw handle
//   static type invalid();             the value that owns nothing
//   static bool valid(type h);         whether h is a handle to close
//   static bool close(type h);         closes h; false when that failed, the
//                                      reason then in last_os_error()

#include <utility>

#include "platform/base/error.hpp"

namespace platform {

template <class Traits>
class UniqueHandle {
public:
    using type = typename Traits::type;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(type h) noexcept : h_(h) {}
    UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    type get() const noexcept { return h_; }
    explicit operator bool() const noexcept { return Traits::valid(h_); }

    // Gives the handle up without closing it.
    type release() noexcept { return std::exchange(h_, Traits::invalid()); }
    // Closes the handle held (an error of that close goes unseen) and takes `h`.
    void reset(type h = Traits::invalid()) noexcept {
        const type old = std::exchange(h_, h);
        if (Traits::valid(old)) (void)Traits::close(old);
    }
    // Closes now, for a caller that must know whether the close worked.
    [[nodiscard]] Status close() {
        const type old = release();
        if (Traits::valid(old) && !Traits::close(old)) return last_os_error();
        return ok_status();
    }

private:
    type h_ = Traits::invalid();
};

}  // namespace platform
