#pragma once
// The JUnit XML report, written as one document when the run ends.

#include <memory>

#include "harness/formatter.hpp"

namespace harness {

std::unique_ptr<Formatter> make_junit_formatter(ReportWriter& out);

}  // namespace harness
