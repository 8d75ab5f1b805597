#pragma once
// The text of a call trace, whatever way its frames were named: one frame a
// line, by function and source line where they are known, else as the
// platform shows a bare address.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A readable call trace of the calling thread, one frame a line.
std::string capture_backtrace();

// Where an address lies in the source; an empty field is unknown.
struct CodePlace {
    std::string function;
    std::string location;  // "file:line"
};

struct TraceFrame {
    std::string raw;  // the address as the platform shows it (module and offset)
    CodePlace place;
};

// addr2line's answer for `count` addresses, given --functions and no
// --inlines: two lines each, the function ("??" when unknown) and
// "file:line" ("??:0" or "file:?" when unknown). Nothing when the answer has
// another shape, so that no frame is given another's place.
std::vector<CodePlace> parse_addr2line(std::string_view output, std::size_t count);

// "  3: golden_setup() at tests/golden_drel.cpp:57", "  4: start_thread", or
// "  5: <raw>" for a frame whose function is unknown.
std::string format_backtrace(const std::vector<TraceFrame>& frames);

}  // namespace platform
