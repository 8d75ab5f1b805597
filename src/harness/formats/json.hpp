#pragma once
// The JSON report: one object a line, one line an event, always valid UTF-8.
// docs/json-report.md describes every event.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "harness/formatter.hpp"

namespace harness {

std::unique_ptr<Formatter> make_json_formatter(ReportWriter& out);

// --list in JSON: the listed tests framed by a start and an end event.
void write_json_list(const std::vector<const TestEntry*>& tests, std::size_t filtered_out,
                     ReportWriter& out);

// The text as a quoted JSON string; ill-formed UTF-8 becomes U+FFFD.
std::string json_string(std::string_view text);

}  // namespace harness
