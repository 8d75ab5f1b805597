#include "harness/report/formats/bounded_text.hpp"

namespace harness {
namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Back to the start of the character that holds `pos`, so that no UTF-8
// sequence is split.
std::size_t character_start(std::string_view text, std::size_t pos) {
    while (pos > 0 && pos < text.size() && continuation(text[pos])) --pos;
    return pos;
}

}  // namespace

std::string bounded_text(std::string_view text, std::size_t limit, std::string_view whole_at) {
    if (text.size() <= limit) return std::string(text);
    const std::size_t tail_room = limit / 8;
    const std::size_t head = character_start(text, limit - tail_room);
    std::size_t tail = text.size();
    if (tail_room > 0) {
        tail = text.size() - tail_room;
        if (text[tail - 1] != '\n') {
            const std::size_t feed = text.find('\n', tail);
            if (feed != std::string_view::npos) tail = feed + 1;
            else
                while (tail < text.size() && continuation(text[tail])) ++tail;
        }
    }
    std::string out(text.substr(0, head));
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += "[cut here: " + std::to_string(tail - head) + " of " + std::to_string(text.size()) +
           " bytes left out";
    if (!whole_at.empty()) out += "; the whole text is in " + std::string(whole_at);
    out += "]\n";
    out += text.substr(tail);
    return out;
}

std::string bounded_line(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    return std::string(text.substr(0, character_start(text, limit))) + " ...";
}

}  // namespace harness
