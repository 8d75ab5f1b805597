// A Windows child program that the Windows tests start (under Wine a Linux
// child would not be waited for). Its first argument chooses what it does:
//   args A...      each argument after the mode, as the C runtime parsed it and
//                  as command_line_args gives it: UTF-8, each ended by a NUL,
//                  the two lists separated by one 0xFF byte
//   exit HEX       ends with ExitProcess(HEX), any 32-bit code
//   env            prints the whole environment block, an entry a line, in
//                  the block's order, UTF-8
//   env16 NAME...  prints each variable's UTF-16 code units in hex, or "unset"
//   handles        prints the pipe handles it holds other than its standard three
//   self           prints the path of its own executable
//   sleep MS       sleeps MS milliseconds
//   tree FILE      starts a copy of itself that sleeps a minute, writes its
//                  process id to FILE, then sleeps a minute itself
//   leave FILE     the same, but ends at once
//   detach FILE    the same as leave, the copy started in a process group of
//                  its own and without a console (CREATE_NEW_PROCESS_GROUP,
//                  DETACHED_PROCESS)
//   console FILE   the same as leave, the copy given a console of its own
//                  (CREATE_NEW_CONSOLE)
//   reach PID      tries to open the process PID, and each of its threads,
//                  with each right a tool could reach out of its job with,
//                  and prints "RIGHT opened" or "RIGHT refused", a line each
//                  (for threads: opened when any one gave it), and "threads N"
//   console-interrupt c|break DIR N PROGRAM ARGS...
//                  with a console of its own, starts PROGRAM (for break in a
//                  new process group) on its own three streams, waits until
//                  the folder DIR holds N entries, sends Ctrl-C to its
//                  console or Ctrl-Break to PROGRAM's group, waits for PROGRAM
//                  and writes "exit=" and its exit code in hex
// With GOLDEN_WIN32_CHILD_REACH_PARENT=FILE set, whatever its arguments, it
// does as reach for the process that started it (a suite that runs it as its
// tool) and writes the lines to FILE.

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <filesystem>
#include <string>

#include "platform/base/windows.hpp"
#include "platform/system/console.hpp"
#include "platform/system/system.hpp"
#include "platform/text/text.hpp"

#include <tlhelp32.h>  // after <windows.h>, which they need
#include <winternl.h>

namespace {

void put(const std::string& bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

std::string utf8(const std::wstring& wide) { return platform::native_to_utf8_lossy(wide); }

int print_args(int argc, wchar_t** argv) {
    for (int i = 2; i < argc; ++i) put(utf8(argv[i]) + '\0');
    put("\xFF");
    const auto args = platform::command_line_args(0, nullptr);
    for (std::size_t i = 2; i < args.size(); ++i) put(args[i] + '\0');
    return 0;
}

int print_env() {
    wchar_t* block = ::GetEnvironmentStringsW();
    for (const wchar_t* p = block; *p != L'\0'; p += std::wcslen(p) + 1) put(utf8(p) + '\n');
    ::FreeEnvironmentStringsW(block);
    return 0;
}

int print_env16(int argc, wchar_t** argv) {
    for (int i = 2; i < argc; ++i) {
        wchar_t value[4096];
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableW(argv[i], value, 4096);
        put(utf8(argv[i]) + "=");
        if (n == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            put("unset");
        } else {
            for (DWORD k = 0; k < n; ++k) std::printf("%04x ", static_cast<unsigned>(value[k]));
        }
        put("\n");
    }
    return 0;
}

// Handle values are multiples of 4 from 4 up, handed out lowest first;
// inherited ones keep the value they had in the parent. A pipe here other
// than the standard three was inherited from a run that is not ours.
int print_handles() {
    const HANDLE standard[] = {::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE),
                               ::GetStdHandle(STD_ERROR_HANDLE)};
    for (std::uintptr_t value = 4; value < 0x2000; value += 4) {
        const auto h = reinterpret_cast<HANDLE>(value);
        if (h == standard[0] || h == standard[1] || h == standard[2]) continue;
        if (::GetFileType(h) == FILE_TYPE_PIPE) std::printf("0x%llx ", static_cast<unsigned long long>(value));
    }
    return 0;
}

std::wstring own_path() {
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, n);
}

int print_self() {
    put(utf8(own_path()));
    return 0;
}

// A copy of this program that sleeps a minute and holds none of our handles.
int start_sleeper(const wchar_t* pid_file, DWORD flags = 0) {
    const std::wstring self = own_path();
    std::wstring line = L"\"" + self + L"\" sleep 60000";
    STARTUPINFOW info{};
    info.cb = sizeof info;
    info.dwFlags = STARTF_USESTDHANDLES;  // none: no stream of ours stays open in it
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &info, &pi))
        return 101;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    FILE* file = ::_wfopen(pid_file, L"wb");
    if (file == nullptr) return 102;
    std::fprintf(file, "%lu", static_cast<unsigned long>(pi.dwProcessId));
    std::fclose(file);
    return 0;
}

int reach(DWORD pid, FILE* out) {
    const struct {
        const char* name;
        DWORD right;
    } rights[] = {
        {"PROCESS_CREATE_PROCESS", PROCESS_CREATE_PROCESS}, {"PROCESS_DUP_HANDLE", PROCESS_DUP_HANDLE},
        {"PROCESS_TERMINATE", PROCESS_TERMINATE},           {"PROCESS_CREATE_THREAD", PROCESS_CREATE_THREAD},
        {"PROCESS_VM_WRITE", PROCESS_VM_WRITE},             {"PROCESS_VM_OPERATION", PROCESS_VM_OPERATION},
        {"PROCESS_SET_INFORMATION", PROCESS_SET_INFORMATION}, {"PROCESS_SUSPEND_RESUME", PROCESS_SUSPEND_RESUME},
        {"WRITE_DAC", WRITE_DAC},                           {"WRITE_OWNER", WRITE_OWNER},
        {"SYNCHRONIZE", SYNCHRONIZE},
    };
    for (const auto& r : rights) {
        const HANDLE process = ::OpenProcess(r.right, FALSE, pid);
        std::fprintf(out, "%s %s\n", r.name, process != nullptr ? "opened" : "refused");
        if (process != nullptr) ::CloseHandle(process);
    }
    // Each right on its threads: "opened" when any one of them gave it.
    const struct {
        const char* name;
        DWORD right;
    } thread_rights[] = {
        {"THREAD_TERMINATE", THREAD_TERMINATE},     {"THREAD_SUSPEND_RESUME", THREAD_SUSPEND_RESUME},
        {"THREAD_SET_CONTEXT", THREAD_SET_CONTEXT}, {"THREAD_SET_INFORMATION", THREAD_SET_INFORMATION},
        {"THREAD_WRITE_DAC", WRITE_DAC},            {"THREAD_SYNCHRONIZE", SYNCHRONIZE},
    };
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 103;
    bool opened[std::size(thread_rights)] = {};
    int threads = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != pid) continue;
        ++threads;
        for (std::size_t i = 0; i < std::size(thread_rights); ++i)
            if (const HANDLE thread = ::OpenThread(thread_rights[i].right, FALSE, entry.th32ThreadID)) {
                opened[i] = true;
                ::CloseHandle(thread);
            }
    }
    ::CloseHandle(snapshot);
    std::fprintf(out, "threads %d\n", threads);
    for (std::size_t i = 0; i < std::size(thread_rights); ++i)
        std::fprintf(out, "%s %s\n", thread_rights[i].name, opened[i] ? "opened" : "refused");
    return 0;
}

// The process that started this one.
DWORD parent_id() {
    // PROCESS_BASIC_INFORMATION with its fields named, which not every
    // winternl.h does.
    struct {
        LONG exit_status;
        void* peb;
        ULONG_PTR affinity;
        LONG base_priority;
        ULONG_PTR id;
        ULONG_PTR parent_id;
    } basic{};
    if (::NtQueryInformationProcess(::GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0)
        return 0;
    return static_cast<DWORD>(basic.parent_id);
}

// As a suite's tool: whatever its arguments, tries its parent, the suite,
// and writes what it could open to the file the variable names.
int reach_parent(const wchar_t* report) {
    FILE* file = ::_wfopen(report, L"wb");
    if (file == nullptr) return 102;
    const int done = reach(parent_id(), file);
    std::fclose(file);
    return done;
}

BOOL WINAPI stay(DWORD) { return TRUE; }

std::size_t entries_in(const std::filesystem::path& dir) {
    std::error_code ec;
    std::size_t n = 0;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

int console_interrupt(int argc, wchar_t** argv) {
    if (argc < 6) return 100;
    const bool to_group = std::wstring(argv[2]) == L"break";
    const std::filesystem::path ready = argv[3];
    const std::size_t count = std::wcstoul(argv[4], nullptr, 10);
    const HANDLE streams[3] = {::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE),
                               ::GetStdHandle(STD_ERROR_HANDLE)};
    const auto report = [&](const std::string& text) {
        DWORD n = 0;
        ::WriteFile(streams[1], text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    };
    // The events reach only the processes on this console; Ctrl-C reaches
    // this program too, which stays.
    ::FreeConsole();
    if (!::AllocConsole()) {
        report("no console of its own: " + std::to_string(::GetLastError()) + "\n");
        return 103;
    }
    ::SetConsoleCtrlHandler(stay, TRUE);

    std::wstring line;
    for (int i = 5; i < argc; ++i) line += (i > 5 ? L" \"" : L"\"") + std::wstring(argv[i]) + L"\"";
    for (HANDLE h : streams) ::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOW info{};
    info.cb = sizeof info;
    info.dwFlags = STARTF_USESTDHANDLES;
    info.hStdInput = streams[0];
    info.hStdOutput = streams[1];
    info.hStdError = streams[2];
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(argv[5], line.data(), nullptr, nullptr, TRUE,
                          to_group ? CREATE_NEW_PROCESS_GROUP : 0, nullptr, nullptr, &info, &pi)) {
        report("cannot start: " + std::to_string(::GetLastError()) + "\n");
        return 104;
    }
    ::CloseHandle(pi.hThread);
    for (int waited = 0; entries_in(ready) < count && waited < 3000; ++waited) ::Sleep(20);
    if (!::GenerateConsoleCtrlEvent(to_group ? CTRL_BREAK_EVENT : CTRL_C_EVENT, to_group ? pi.dwProcessId : 0)) {
        report("no event sent: " + std::to_string(::GetLastError()) + "\n");
        ::TerminateProcess(pi.hProcess, 1);
        return 105;
    }
    if (::WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0) {
        report("the program did not end\n");
        ::TerminateProcess(pi.hProcess, 1);
        return 106;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    char text[32];
    std::snprintf(text, sizeof text, "exit=%08lx\n", static_cast<unsigned long>(code));
    report(text);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (const wchar_t* report = ::_wgetenv(L"GOLDEN_WIN32_CHILD_REACH_PARENT")) return reach_parent(report);
    if (argc < 2) return 100;
    platform::set_binary_stdio();  // no "\r\n" for "\n"
    const std::wstring mode = argv[1];
    if (mode == L"args") return print_args(argc, argv);
    if (mode == L"exit" && argc == 3) ::ExitProcess(static_cast<UINT>(std::wcstoul(argv[2], nullptr, 16)));
    if (mode == L"env") return print_env();
    if (mode == L"env16") return print_env16(argc, argv);
    if (mode == L"handles") return print_handles();
    if (mode == L"self") return print_self();
    if (mode == L"sleep" && argc == 3) {
        ::Sleep(std::wcstoul(argv[2], nullptr, 10));
        return 0;
    }
    if (mode == L"tree" && argc == 3) {
        if (const int failed = start_sleeper(argv[2])) return failed;
        ::Sleep(60000);
        return 0;
    }
    if (mode == L"leave" && argc == 3) return start_sleeper(argv[2]);
    if (mode == L"detach" && argc == 3) return start_sleeper(argv[2], CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS);
    if (mode == L"console" && argc == 3) return start_sleeper(argv[2], CREATE_NEW_CONSOLE);
    if (mode == L"reach" && argc == 3) return reach(std::wcstoul(argv[2], nullptr, 10), stdout);
    if (mode == L"console-interrupt") return console_interrupt(argc, argv);
    return 100;
}
