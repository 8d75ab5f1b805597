#include "env.hpp"
#include "windows.hpp"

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

}  // namespace platform
