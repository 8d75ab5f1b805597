#pragma once
// The --list output for the selected tests.

#include <vector>

#include "options.hpp"
#include "report_writer.hpp"
#include "test_entry.hpp"

namespace harness {

void write_list(ReportFormat format, const std::vector<const TestEntry*>& tests, ReportWriter& out);

}  // namespace harness
