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

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "platform/system.hpp"
#include "platform/text.hpp"
#include "platform/windows.hpp"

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

int print_self() {
    wchar_t path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    put(utf8(std::wstring(path, n)));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 100;
    platform::set_binary_stdio();  // no "\r\n" for "\n"
    const std::wstring mode = argv[1];
    if (mode == L"args") return print_args(argc, argv);
    if (mode == L"exit" && argc == 3) ::ExitProcess(static_cast<UINT>(std::wcstoul(argv[2], nullptr, 16)));
    if (mode == L"env") return print_env();
    if (mode == L"env16") return print_env16(argc, argv);
    if (mode == L"handles") return print_handles();
    if (mode == L"self") return print_self();
    return 100;
}
