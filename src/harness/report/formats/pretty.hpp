#pragma once
// The default report: one verdict line per test.

#include <memory>

#include "harness/report/formatter.hpp"

namespace harness {

std::unique_ptr<Formatter> make_pretty_formatter(const FormatSettings& settings, ReportWriter& out);

}  // namespace harness
