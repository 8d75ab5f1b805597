#pragma once
// What a sandbox home holds when its test begins: the host agent's settings
// file, as make_sandbox_home writes it and a replay seeds its home.

#include <filesystem>
#include <string>

namespace golden {

// The one-line JSON of .claude/settings.json naming the tool.
std::string settings_text(const std::filesystem::path& tool_path);

}  // namespace golden
