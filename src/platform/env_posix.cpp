#include <cstdlib>

#include "env.hpp"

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

}  // namespace platform
