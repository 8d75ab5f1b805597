#pragma once
// Small owners for Win32 resources; only the *_win32.cpp files include this.

#include <algorithm>
#include <string_view>
#include <utility>

#include "error.hpp"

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

// Writes all of `bytes` to a file, pipe or console handle.
inline Status write_all(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD n = 0;
        if (!::WriteFile(h, bytes.data(), chunk, &n, nullptr)) return last_os_error();
        if (n == 0) return os_error(ERROR_WRITE_FAULT);
        bytes.remove_prefix(n);
    }
    return ok_status();
}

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
