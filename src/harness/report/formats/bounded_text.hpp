#pragma once
// Long texts in the reports meant for programs. A failure report or a test's
// output can be as long as a tool's output, and the readers CI servers use
// refuse a value past a size of their own, so each such text is bounded.

#include <cstddef>
#include <string>
#include <string_view>

namespace harness {

// `text` whole when it is at most `limit` bytes. Else its start and its end
// (from a line's start), whole characters, `limit` bytes together, with a
// line between them: "[cut here: N of M bytes left out]", naming `whole_at`
// as the place of the whole text when it is not empty. The end is kept
// because a failure report ends with what says where the rest is.
std::string bounded_text(std::string_view text, std::size_t limit, std::string_view whole_at = {});

// The first `limit` bytes of `text` (whole characters) and " ..." when it is
// longer; one line stays one line.
std::string bounded_line(std::string_view text, std::size_t limit);

}  // namespace harness
