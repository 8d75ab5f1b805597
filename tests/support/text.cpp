#include "support/text.hpp"

namespace test_support {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string identifier(std::string_view text) {
    std::string name(text);
    for (char& c : name) {
        const bool ascii_alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!ascii_alnum) c = '_';
    }
    return name;
}

platform::NativeString not_unicode(std::string_view before, std::string_view after) {
    platform::NativeString text = platform::native_from_utf8(before);
    using Unit = platform::NativeString::value_type;
    text += sizeof(Unit) == 2 ? static_cast<Unit>(0xD800) : static_cast<Unit>(0xFF);
    text += platform::native_from_utf8(after);
    return text;
}

std::vector<std::string> pieces(std::string_view text, char end) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const auto at = text.find(end);
        parts.emplace_back(text.substr(0, at));
        text.remove_prefix(at == std::string_view::npos ? text.size() : at + 1);
    }
    return parts;
}

}  // namespace test_support
