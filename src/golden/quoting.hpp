#pragma once
// Paths and texts as they stand inside other text: environment values, the
// bash script, the settings file.

#include <filesystem>
#include <string>
#include <string_view>

namespace golden {

// The path as text with every backslash turned into "/".
std::string forward_slash(const std::filesystem::path& path);

// The text in single quotes for bash, an embedded quote written as '\''.
std::string bash_quote(std::string_view text);

// A word of a bash command line: the text as it is when no character of it
// means anything to the shell, in single quotes otherwise.
std::string shell_word(std::string_view text);

}  // namespace golden
