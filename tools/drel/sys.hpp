#pragma once
// The few things drel needs of the platform: environment look-up,
// the command line as UTF-8, and byte-exact standard streams.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace drel::sys {

// The variable's value as a path; nothing when it is unset or empty.
std::optional<std::filesystem::path> env_path(const char* name);

// The program's arguments (without the program name) as UTF-8.
std::vector<std::string> utf8_args(int argc, char** argv);

// No newline translation on any of the three standard streams.
void binary_stdio();

// A path as UTF-8 text, for messages.
std::string to_utf8(const std::filesystem::path& path);

}  // namespace drel::sys
