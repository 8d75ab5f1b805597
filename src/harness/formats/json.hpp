#pragma once
// The JSON report: one object a line, one line an event.

#include <memory>
#include <string>
#include <string_view>

#include "harness/formatter.hpp"

namespace harness {

std::unique_ptr<Formatter> make_json_formatter(ReportWriter& out);

// The text as a quoted JSON string.
std::string json_string(std::string_view text);

}  // namespace harness
