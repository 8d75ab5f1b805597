#pragma once
// The usage text of -h / --help: the option table and the variable table
// laid out in columns, and the explanations filled into lines.

#include <span>
#include <string>
#include <string_view>

#include "harness/cli/variables.hpp"

namespace harness {

// `suite_variables`: the variables the suite reads itself, listed first.
std::string usage_text(std::string_view program,
                       std::span<const VariableRow> suite_variables = {});

}  // namespace harness
