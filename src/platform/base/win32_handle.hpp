#pragma once
// Small owners for Win32 resources; only the *_win32.cpp files include this.

#include <algorithm>
#include <string_view>

#include "platform/base/error.hpp"
#include "platform/base/unique_handle.hpp"

#include "platform/base/windows.hpp"

namespace platform::win32 {

struct HandleTraits {
    using type = HANDLE;
    static HANDLE invalid() { return nullptr; }
    // Both "no handle" values of the API count as empty.
    static bool valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static bool close(HANDLE h) { return ::CloseHandle(h) != 0; }
};
// Owns one kernel handle.
using Handle = UniqueHandle<HandleTraits>;

// A handle of FindFirstFileExW, closed by FindClose.
struct FindHandleTraits {
    using type = HANDLE;
    static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
    static bool valid(HANDLE h) { return h != INVALID_HANDLE_VALUE; }
    static bool close(HANDLE h) { return ::FindClose(h) != 0; }
};
using FindHandle = UniqueHandle<FindHandleTraits>;

// Memory that the system allocated for us and that LocalFree gives back.
template <class T>
struct LocalMemoryTraits {
    using type = T*;
    static T* invalid() { return nullptr; }
    static bool valid(T* p) { return p != nullptr; }
    static bool close(T* p) { return ::LocalFree(p) == nullptr; }
};
template <class T>
using LocalMemory = UniqueHandle<LocalMemoryTraits<T>>;

// The environment block of GetEnvironmentStringsW.
struct EnvironmentStringsTraits {
    using type = wchar_t*;
    static wchar_t* invalid() { return nullptr; }
    static bool valid(wchar_t* p) { return p != nullptr; }
    static bool close(wchar_t* p) { return ::FreeEnvironmentStringsW(p) != 0; }
};
using EnvironmentStrings = UniqueHandle<EnvironmentStringsTraits>;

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
