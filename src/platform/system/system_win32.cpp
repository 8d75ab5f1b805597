#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/win32_calls.hpp"
#include "platform/base/win32_handle.hpp"
#include "platform/system/env.hpp"
#include "platform/system/system.hpp"
#include "platform/text/text.hpp"

#include <shellapi.h>  // after <windows.h>, which it needs

namespace platform {

unsigned available_parallelism() {
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask)) {
        const int n = std::popcount(static_cast<std::uint64_t>(process_mask));
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::thread::hardware_concurrency();
}

std::uint64_t current_process_id() { return ::GetCurrentProcessId(); }

Result<std::filesystem::path> current_executable() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            detail::win32_calls().module_file_name(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return last_os_error();
        // A path that does not fit comes back cut short, filling the buffer
        // (up to 32767 characters, the longest path there is).
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string host_name() {
    if (auto value = env_native(computer_name_var.name); value && !value->empty()) return native_to_utf8_lossy(*value);
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (::GetComputerNameW(name, &size) && size > 0) return native_to_utf8_lossy(std::wstring(name, size));
    return "localhost";
}

std::uint64_t current_thread_id() { return ::GetCurrentThreadId(); }

void set_current_thread_name(std::string_view name) {
    // Windows 10 1607 and later; elsewhere threads stay unnamed.
    using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set_description =
        win32::kernel32_function<SetThreadDescriptionFn>("SetThreadDescription");
    if (set_description == nullptr) return;
    const std::wstring wide = native_from_utf8(name);
    (void)set_description(::GetCurrentThread(), wide.c_str());
}

std::vector<std::string> command_line_args(int argc, char** argv) {
    // The system's UTF-16 command line; argv would hold it in the ANSI code page.
    int count = 0;
    const win32::LocalMemory<wchar_t*> wide(::CommandLineToArgvW(::GetCommandLineW(), &count));
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) args.push_back(native_to_utf8_lossy(wide.get()[i]));
    return args;
}

}  // namespace platform
