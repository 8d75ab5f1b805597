#pragma once
// The --list output for the selected tests.

#include <cstddef>
#include <vector>

#include "options.hpp"
#include "report_writer.hpp"
#include "test_entry.hpp"

namespace harness {

// `filtered_out`: the registered tests that the selection left out.
void write_list(ReportFormat format, const std::vector<const TestEntry*>& tests,
                std::size_t filtered_out, ReportWriter& out);

}  // namespace harness
