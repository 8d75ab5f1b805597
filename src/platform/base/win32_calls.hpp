#pragma once
// The Win32 calls whose failures no ordinary run can bring about, or whose
// answers a test cannot arrange (a program's path beyond MAX_PATH, which
// CreateProcessW does not start), reached through a table that tests may swap. Always compiled in;
// only tests change it. Only the platform's Windows files and their tests
// include this.

#include "platform/base/windows.hpp"

namespace platform::detail {

struct Win32Calls {
    // A test sees here the child as it stands the moment it exists.
    BOOL(WINAPI* create_process)(LPCWSTR program, LPWSTR line, LPSECURITY_ATTRIBUTES process,
                                 LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID env, LPCWSTR dir,
                                 LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info);
    BOOL(WINAPI* terminate_job)(HANDLE job, UINT exit_code);
    DWORD(WINAPI* module_file_name)(HMODULE module, LPWSTR buffer, DWORD size);
};

// The table in use; by default the system's own functions.
Win32Calls& win32_calls();

}  // namespace platform::detail
