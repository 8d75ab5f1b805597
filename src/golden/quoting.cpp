/*
 * Rewrites paths and texts so that they can stand inside other text, with bash_quote as the
 * fallback of shell_word.
 */
#include "golden/quoting.hpp"

#include <algorithm>

#include "platform/text/text.hpp"

namespace golden {

std::string forward_slash(const std::filesystem::path& path) {
    std::string text = platform::path_to_utf8(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string bash_quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    out += '\'';
    return out;
}

std::string shell_word(std::string_view text) {
    // Empty text must be quoted, or the word would vanish from the command line.
    const bool plain = !text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                              "0123456789/._-+:=") == std::string_view::npos;
    return plain ? std::string(text) : bash_quote(text);
}

}  // namespace golden
