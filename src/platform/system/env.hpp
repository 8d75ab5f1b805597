#pragma once
// Look-ups in the process environment. The product only reads it; the
// setters are for tests, which change a variable for a scope and put it back.

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/error.hpp"
#include "platform/text/text.hpp"

namespace platform {

// The variable's value in native form; nothing when it is absent.
std::optional<NativeString> env_native(const char* name);
// The variable's value as UTF-8; nothing when absent or not valid Unicode.
std::optional<std::string> env_text(const char* name);

// A variable the platform reads itself, defined once as a row: its name
// and what it is for. Read it with env_native(row.name) or env_text(row.name).
// (The runner's and the suite's rows, each with the reader of its kind of
// value, are harness/cli/variables.hpp and golden/suite_variables.hpp.)
struct EnvVariable {
    const char* name;
    std::string_view about;
};

// The system's temporary folder on POSIX, when set and not empty.
inline constexpr EnvVariable tmpdir_var{"TMPDIR", "the temporary folder of a POSIX system"};
// Where Windows takes its temporary folder from, the first that is set.
inline constexpr EnvVariable windows_temp_vars[] = {
    {"TMP", "the temporary folder of Windows"},
    {"TEMP", "the temporary folder of Windows, when TMP is not set"},
    {"USERPROFILE", "the folder Windows takes for temporary files when neither TMP nor TEMP is set"},
};
// The machine's name: on POSIX where the system does not tell it, on Windows first.
inline constexpr EnvVariable hostname_var{"HOSTNAME", "the machine's name on POSIX, where the system gives none"};
inline constexpr EnvVariable computer_name_var{"COMPUTERNAME", "the machine's name on Windows"};

// Sets the variable of this process to a native value (which need not be
// valid Unicode), or removes it when there is none. An empty name or one
// holding '=' is refused. Not safe while other threads read the environment.
[[nodiscard]] Status set_env_native(std::string_view name, const std::optional<NativeString>& value);

// The same with a UTF-8 value.
[[nodiscard]] inline Status set_env(std::string_view name, std::optional<std::string_view> utf8_value) {
    if (!utf8_value) return set_env_native(name, std::nullopt);
    return set_env_native(name, native_from_utf8(*utf8_value));
}

}  // namespace platform
