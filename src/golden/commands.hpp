#pragma once
// The runs a test makes of the tool: started directly, or through bash with
// a message piped into it, each with the sandbox's environment.

#include <filesystem>
#include <string_view>

#include "platform/process/process.hpp"

namespace golden {

// HOME, USERPROFILE, VUSK_HOME, DREL and LIVE, in this order.
void apply_sandbox_env(platform::Command& command, const std::filesystem::path& home,
                       const std::filesystem::path& tool_path);

// The tool started directly; the caller appends the arguments.
platform::Command tool_command(const std::filesystem::path& home);

// bash -c "echo '<message>' | <default tool> deliver <target> <sender>"
platform::Command shell_pipeline_command(const std::filesystem::path& home, std::string_view message,
                                         std::string_view target_id, std::string_view sender_id);

}  // namespace golden
