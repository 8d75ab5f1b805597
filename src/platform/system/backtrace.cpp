/*
 * Reads addr2line's answer into code places and writes a list of frames as text. parse_addr2line
 * splits the answer into lines and pairs them up by address; format_backtrace turns frames, once
 * their places are filled in, into numbered lines. Neither keeps state or calls the system.
 */
#include "platform/system/backtrace.hpp"

namespace platform {

namespace {

// "file:line" with a line number above 0, or nothing.
std::string known_location(std::string_view text) {
    // "a.cpp:57 (discriminator 3)" becomes "a.cpp:57"; with the suffix left on, the digit check
    // below would reject it.
    if (const auto extra = text.find(" (discriminator "); extra != std::string_view::npos)
        text = text.substr(0, extra);
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || text.substr(0, colon) == "??") return {};
    const std::string_view line = text.substr(colon + 1);
    if (line.empty() || line.find_first_not_of("0123456789") != std::string_view::npos ||
        line.find_first_not_of('0') == std::string_view::npos)
        return {};
    return std::string(text);
}

}  // namespace

std::vector<CodePlace> parse_addr2line(std::string_view output, std::size_t count) {
    std::vector<std::string_view> lines;
    while (!output.empty()) {
        const auto end = output.find('\n');
        lines.push_back(output.substr(0, end));
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
    }
    // Lines belong to addresses by position only, so 5 lines for 3 addresses are refused whole.
    if (lines.size() != 2 * count) return {};
    std::vector<CodePlace> places(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (lines[2 * i] != "??") places[i].function = lines[2 * i];
        places[i].location = known_location(lines[2 * i + 1]);
    }
    return places;
}

std::string format_backtrace(const std::vector<TraceFrame>& frames) {
    std::string out;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const CodePlace& place = frames[i].place;
        out += "  " + std::to_string(i) + ": ";
        out += place.function.empty() ? frames[i].raw : place.function;
        // A location without a function is not shown; the raw text stands alone.
        if (!place.function.empty() && !place.location.empty()) out += " at " + place.location;
        out += '\n';
    }
    return out;
}

}  // namespace platform
