#include <cstdlib>

#include "platform/system/env.hpp"

namespace platform {

std::optional<NativeString> env_native(const char* name) {
    // getenv is safe here: the product never changes its own environment.
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return NativeString(value);
}

std::optional<std::string> env_text(const char* name) {
    auto value = env_native(name);
    if (!value || !is_valid_utf8(*value)) return std::nullopt;
    return *value;
}

Status set_env_native(std::string_view name, const std::optional<NativeString>& value) {
    const std::string c_name(name);
    // Both refuse an empty name or one with '=' (EINVAL).
    const int rc = value ? ::setenv(c_name.c_str(), value->c_str(), 1) : ::unsetenv(c_name.c_str());
    if (rc != 0) return last_os_error();
    return ok_status();
}

}  // namespace platform
