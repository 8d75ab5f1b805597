/*
 * Words a run's command and its ending as text: the command as bash input that sets the same
 * variables, the ending as one line.
 */
#include "golden/recorded_run.hpp"

#include <cstdint>

#include "golden/quoting.hpp"
#include "platform/system/system.hpp"
#include "platform/text/text.hpp"

namespace golden {

std::string command_text(const platform::Command& command) {
    std::string text;
    for (const auto& [name, value] : command.env_overrides)
        text += name + "=" + bash_quote(platform::native_to_utf8_lossy(value)) + " \\\n";
    // The assignments above stand before env, which passes them on: A='1' env -u 'B' 'prog' sets A
    // and drops B.
    if (!command.env_removed.empty()) {
        text += "env";
        for (const auto& name : command.env_removed) text += " -u " + bash_quote(name);
        text += " \\\n";
    }
    text += bash_quote(platform::path_to_utf8(command.program));
    for (const auto& arg : command.args) text += " " + bash_quote(arg);
    if (command.input) text += " < <(printf %s " + bash_quote(*command.input) + ")";
    return text + "\n";
}

std::string status_text(const platform::ExitStatus& status) {
    // Shown as a signed 32-bit number: 4294967295 reads as -1.
    if (status.code) return "exit code " + std::to_string(static_cast<std::int32_t>(*status.code)) + "\n";
    if (status.signal) return "ended by signal " + std::to_string(*status.signal) + ", without an exit code\n";
    return "ended without an exit code\n";
}

std::string status_file_text(const platform::ExitStatus& status) {
    std::string text = status_text(status);
    // Takes off the "\n" that each branch of status_text ends with, to put the platform's line end
    // there.
    text.pop_back();
    return text.append(platform::text_line_end());
}

}  // namespace golden
