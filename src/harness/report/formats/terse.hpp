#pragma once
// The terse report of -q: one character per test.

#include <memory>

#include "harness/report/formatter.hpp"

namespace harness {

std::unique_ptr<Formatter> make_terse_formatter(const FormatSettings& settings, ReportWriter& out);

}  // namespace harness
