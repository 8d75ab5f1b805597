#include "sys.hpp"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#endif

namespace drel::sys {

std::string to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

#ifdef _WIN32

// The CRT's narrow views of the environment and the command line go through
// the ANSI code page, which loses or best-fit-maps characters; read UTF-16.
std::optional<std::filesystem::path> env_path(const char* name) {
    const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                static_cast<DWORD>(value.size()));
        if (n == 0) return std::nullopt;  // unset, or set to the empty string
        if (n < value.size()) {
            value.resize(n);
            return std::filesystem::path(value);
        }
        value.resize(n);  // n is the size needed, terminator included
    }
}

std::vector<std::string> utf8_args(int, char**) {
    std::vector<std::string> out;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return out;
    for (int i = 1; i < count; ++i) {
        // Without WC_ERR_INVALID_CHARS an unpaired surrogate becomes U+FFFD.
        const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(n > 0 ? static_cast<std::size_t>(n) : 1U, '\0');
        if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
        arg.pop_back();  // the terminator
        out.push_back(std::move(arg));
    }
    LocalFree(wide);
    return out;
}

void binary_stdio() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

#else

std::optional<std::filesystem::path> env_path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::filesystem::path(value);
}

std::vector<std::string> utf8_args(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

void binary_stdio() {}

#endif

}  // namespace drel::sys
