#pragma once
// Small owners for Win32 resources; only the *_win32.cpp files include this.

#include <utility>

#include "windows.hpp"

namespace platform::win32 {

// One owner per kernel handle. Both "no handle" values of the API (null and
// INVALID_HANDLE_VALUE) count as empty.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            h_ = std::exchange(other.h_, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    void reset() {
        if (*this) ::CloseHandle(h_);
        h_ = nullptr;
    }
    // Closes now and tells whether that worked, for callers that must know.
    bool close() {
        const bool closed = !*this || ::CloseHandle(h_) != 0;
        h_ = nullptr;
        return closed;
    }

private:
    HANDLE h_ = nullptr;
};

// A function that kernel32 may or may not export (newer Windows, newer Wine),
// looked up at run time so that the program still starts where it is missing.
template <class Fn>
Fn kernel32_function(const char* name) {
    HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    if (kernel32 == nullptr) return nullptr;
    FARPROC proc = ::GetProcAddress(kernel32, name);
    // Through void(*)() so that the compiler accepts the change of signature.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace platform::win32
