#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "env.hpp"
#include "system.hpp"
#include "text.hpp"
#include "win32_handle.hpp"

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
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return last_os_error();
        // A path that does not fit comes back cut short, filling the buffer.
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string host_name() {
    if (auto value = env_native("COMPUTERNAME"); value && !value->empty()) return native_to_utf8_lossy(*value);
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

std::string capture_backtrace() {
    // Return addresses, each shown as its module and the offset into it.
    void* frames[62];
    const USHORT n = ::CaptureStackBackTrace(1, 62, frames, nullptr);
    std::string out;
    for (USHORT i = 0; i < n; ++i) {
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        char line[64];
        std::snprintf(line, sizeof line, "  %u: 0x%016llx", static_cast<unsigned>(i),
                      static_cast<unsigned long long>(address));
        out += line;
        HMODULE module = nullptr;
        if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                     GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 static_cast<LPCWSTR>(frames[i]), &module)) {
            wchar_t file[MAX_PATH];
            const DWORD len = ::GetModuleFileNameW(module, file, MAX_PATH);
            if (len > 0) {
                const std::filesystem::path module_path(std::wstring(file, len));
                std::snprintf(line, sizeof line, "+0x%llx",
                              static_cast<unsigned long long>(address -
                                                              reinterpret_cast<std::uintptr_t>(module)));
                out += " " + path_to_utf8(module_path.filename()) + line;
            }
        }
        out += '\n';
    }
    return out;
}

namespace {

HANDLE std_handle(Stream stream) {
    return ::GetStdHandle(stream == Stream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

bool is_console(Stream stream) {
    DWORD mode = 0;
    return ::GetConsoleMode(std_handle(stream), &mode) != 0;
}

namespace {

// What init_console found, to be put back. The console may be shared with the
// shell that started us, which would otherwise keep our code page and modes.
struct SavedConsole {
    std::mutex mutex;
    bool saved = false;
    bool exit_hook = false;
    UINT output_code_page = 0;  // 0: no console
    HANDLE handles[2] = {};
    DWORD modes[2] = {};
    bool has_mode[2] = {};
};

SavedConsole& saved_console() {
    static SavedConsole saved;
    return saved;
}

}  // namespace

void init_console() {
    SavedConsole& s = saved_console();
    {
        std::lock_guard lock(s.mutex);
        if (!s.saved) {
            // Both modes are read before either is set: stdout and stderr may
            // be one console buffer.
            s.output_code_page = ::GetConsoleOutputCP();
            const Stream streams[2] = {Stream::out, Stream::err};
            for (int i = 0; i < 2; ++i) {
                s.handles[i] = std_handle(streams[i]);
                s.has_mode[i] = ::GetConsoleMode(s.handles[i], &s.modes[i]) != 0;
            }
            s.saved = true;
            if (!s.exit_hook) s.exit_hook = std::atexit(restore_console) == 0;
        }
    }
    // The report is UTF-8, and colour comes as escape sequences.
    if (s.output_code_page != 0) ::SetConsoleOutputCP(CP_UTF8);
    for (int i = 0; i < 2; ++i)
        if (s.has_mode[i])
            ::SetConsoleMode(s.handles[i],
                             s.modes[i] | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void restore_console() {
    SavedConsole& s = saved_console();
    std::lock_guard lock(s.mutex);
    if (!s.saved) return;
    // stderr first: when both streams are one buffer, stdout's saved mode is
    // the one that stays, and it is the same.
    for (int i = 1; i >= 0; --i)
        if (s.has_mode[i]) ::SetConsoleMode(s.handles[i], s.modes[i]);
    if (s.output_code_page != 0) ::SetConsoleOutputCP(s.output_code_page);
    s.saved = false;
}

Status write_stream(Stream stream, std::string_view bytes) {
    HANDLE h = std_handle(stream);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return os_error(ERROR_INVALID_HANDLE);
    return win32::write_all(h, bytes);
}

void set_binary_stdio() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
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
