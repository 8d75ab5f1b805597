#pragma once
// The one place that knows every report format: it builds the one asked for.

#include <memory>

#include "harness/report/formatter.hpp"

namespace harness {

std::unique_ptr<Formatter> make_formatter(const FormatSettings& settings, ReportWriter& out);

}  // namespace harness
