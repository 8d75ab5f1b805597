#pragma once
// The JSON report: one object a line, one line an event, always valid UTF-8.
// docs/report-formats.md describes every event.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "harness/report/formatter.hpp"

namespace harness {

std::unique_ptr<Formatter> make_json_formatter(const FormatSettings& settings, ReportWriter& out);

// The text as a quoted JSON string; ill-formed UTF-8 becomes U+FFFD.
std::string json_string(std::string_view text);

// The most bytes, escapes and quotes included, of the one field of an event
// that holds a long text (a failure's message, a test's output): so no line
// passes about twice this, far below what JSON readers take by default
// (docs/report-formats.md says which).
inline constexpr std::size_t json_text_limit = 1'000'000;
// json_string of the text, cut (bounded_text.hpp) so as to hold at most `limit` bytes.
std::string json_bounded_string(std::string_view text, std::size_t limit = json_text_limit);

}  // namespace harness
