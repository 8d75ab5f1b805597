#pragma once
// Test-only: sets or removes a variable of the test process itself, on every
// platform (the product never changes its own environment).

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/text.hpp"
#ifdef _WIN32
#include "platform/windows.hpp"
#endif

namespace platform_test {

// UTF-8 name and value; nothing removes the variable.
inline void set_env(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // The C runtime's copy first (it cannot hold an empty value), then the
    // system's, which is what the product reads.
    ::_putenv_s(name, value ? value->c_str() : "");
    const std::wstring wide_name = platform::native_from_utf8(name);
    if (value) ::SetEnvironmentVariableW(wide_name.c_str(), platform::native_from_utf8(*value).c_str());
    else ::SetEnvironmentVariableW(wide_name.c_str(), nullptr);
#else
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
#endif
}

// A value in native form, which may be text that is not valid Unicode.
inline void set_env_native(const char* name, const std::optional<platform::NativeString>& value) {
#ifdef _WIN32
    const std::wstring wide_name = platform::native_from_utf8(name);
    ::SetEnvironmentVariableW(wide_name.c_str(), value ? value->c_str() : nullptr);
#else
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
#endif
}

}  // namespace platform_test
