#pragma once
// The JSON report: one object a line, one line an event, always valid UTF-8.
// docs/report-formats.md describes every event.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "harness/formatter.hpp"

namespace harness {

std::unique_ptr<Formatter> make_json_formatter(ReportWriter& out);

// The text as a quoted JSON string; ill-formed UTF-8 becomes U+FFFD.
std::string json_string(std::string_view text);

}  // namespace harness
