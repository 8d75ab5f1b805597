#pragma once
// Read-only look-ups in the process environment; the process environment is
// never changed by the product.

#include <optional>
#include <string>

#include "text.hpp"

namespace platform {

// The variable's value in native form; nothing when it is absent.
std::optional<NativeString> env_native(const char* name);
// The variable's value as UTF-8; nothing when absent or not valid Unicode.
std::optional<std::string> env_text(const char* name);

}  // namespace platform
