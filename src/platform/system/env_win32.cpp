#include "platform/base/windows.hpp"
#include "platform/system/env.hpp"

namespace platform {

std::optional<NativeString> env_native(const char* name) {
    const std::wstring wide_name = native_from_utf8(name);
    std::wstring value(128, L'\0');
    for (;;) {
        // An empty value also gives 0; only ERROR_ENVVAR_NOT_FOUND means absent.
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                  static_cast<DWORD>(value.size()));
        if (n == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return NativeString();
        }
        if (n < value.size()) {  // n counts the characters copied, without the NUL
            value.resize(n);
            return value;
        }
        value.resize(n);  // n is the size needed, with the NUL; the value may grow meanwhile
    }
}

std::optional<std::string> env_text(const char* name) {
    auto value = env_native(name);
    if (!value) return std::nullopt;
    // An unpaired surrogate makes the value "not valid Unicode".
    return utf16_to_utf8_strict(std::u16string(value->begin(), value->end()));
}

Status set_env_native(std::string_view name, const std::optional<NativeString>& value) {
    // The system accepts some of these names (hidden "=C:" entries); the POSIX side does not.
    if (name.empty() || name.find('=') != std::string_view::npos) return os_error(ERROR_INVALID_PARAMETER);
    // The system's copy only: the product reads that one and children inherit
    // it. The C runtime's copy, which getenv reads, is left as it was.
    if (!::SetEnvironmentVariableW(native_from_utf8(name).c_str(), value ? value->c_str() : nullptr)) {
        // Removing what is already absent is done, as unsetenv has it.
        if (!value && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return ok_status();
        return last_os_error();
    }
    return ok_status();
}

}  // namespace platform
