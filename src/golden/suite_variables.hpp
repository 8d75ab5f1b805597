#pragma once
// The variables the suite reads itself, handed to the runner for its usage
// text.

#include "harness/variables.hpp"

namespace golden {

// The tool that the direct runs start instead of the default one.
inline constexpr const char* tool_var = "DREL_BINARY";

inline constexpr harness::EnvVariable suite_variables[] = {
    {tool_var, harness::VariableRule::file_path,
     "the drel that tests run directly; by default, and always in the two pipeline tests, the "
     "package's target/debug/drel.exe"},
};

}  // namespace golden
