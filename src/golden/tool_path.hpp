#pragma once
// Where the suite finds the tool it starts.

#include <filesystem>

namespace golden {

// <package root>/target/debug/drel.exe, the package root found at run time (package.hpp)
std::filesystem::path default_tool_path();

// tool_var (DREL_BINARY) when set to valid Unicode text (even empty), else the default.
std::filesystem::path resolve_tool_path();

// Whether the path names the default tool, as itself or by another path to it.
bool is_default_tool(const std::filesystem::path& tool);

}  // namespace golden
