#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/base/win32_handle.hpp"
#include "platform/system/console.hpp"

namespace platform {

namespace {

HANDLE std_handle(Stream stream) {
    return ::GetStdHandle(stream == Stream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

bool is_console(Stream stream) {
    DWORD mode = 0;
    return ::GetConsoleMode(std_handle(stream), &mode) != 0;
}

bool stdin_is_console() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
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
    // The input side, which the suite leaves alone but its tools share:
    // opened as CONIN$, as a tool may reach it that way whatever our
    // standard input is.
    UINT input_code_page = 0;
    HANDLE input = INVALID_HANDLE_VALUE;
    DWORD input_mode = 0;
    bool has_input_mode = false;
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
            s.input_code_page = ::GetConsoleCP();
            if (s.input == INVALID_HANDLE_VALUE)
                s.input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
            s.has_input_mode = s.input != INVALID_HANDLE_VALUE && ::GetConsoleMode(s.input, &s.input_mode) != 0;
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
    if (s.has_input_mode) ::SetConsoleMode(s.input, s.input_mode);
    if (s.input_code_page != 0) ::SetConsoleCP(s.input_code_page);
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

}  // namespace platform
