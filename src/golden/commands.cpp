#include "golden/commands.hpp"

#include "golden/quoting.hpp"
#include "golden/run_notes.hpp"
#include "golden/tool_path.hpp"

namespace golden {

void apply_sandbox_env(platform::Command& command, const std::filesystem::path& home,
                       const std::filesystem::path& tool_path) {
    command.env("HOME", home);
    command.env("USERPROFILE", home);
    command.env("VUSK_HOME", home / ".vusk");
    command.env_text("DREL", forward_slash(tool_path));
    command.env_text("LIVE", forward_slash(tool_path) + " live");
}

platform::Command tool_command(const std::filesystem::path& home) {
    std::filesystem::path tool = resolve_tool_path();
    platform::Command command(tool);
    apply_sandbox_env(command, home, tool);
    return command;
}

platform::Command shell_pipeline_command(const std::filesystem::path& home, std::string_view message,
                                         std::string_view target_id, std::string_view sender_id) {
    note_pipeline_tool_once();
    std::filesystem::path tool = default_tool_path();
    platform::Command command("bash");
    command.arg("-c");
    // The tool's path is quoted: a package folder may hold blanks or shell
    // characters; so are ids that a case file gives, unless they are plain.
    std::string script = "echo " + bash_quote(message) + " | " + bash_quote(forward_slash(tool)) +
                         " deliver " + shell_word(target_id) + " " + shell_word(sender_id);
    command.arg(std::move(script));
    apply_sandbox_env(command, home, tool);
    return command;
}

}  // namespace golden
