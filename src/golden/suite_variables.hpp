#pragma once
// The variables the suite reads itself, handed to the runner for its usage
// text.

#include "harness/variables.hpp"

namespace golden {

// The tool that the direct runs start instead of the default one.
inline constexpr const char* tool_var = "DREL_BINARY";
// Where each failed test keeps its runs, its report and its sandbox home.
inline constexpr const char* artifacts_var = "GOLDEN_ARTIFACTS";
// Bazel's folder for a test's files, used when artifacts_var is not set.
inline constexpr const char* bazel_outputs_var = "TEST_UNDECLARED_OUTPUTS_DIR";
// Golden files written from the runs instead of compared with them.
inline constexpr const char* update_var = "GOLDEN_UPDATE";

inline constexpr harness::EnvVariable suite_variables[] = {
    {tool_var, harness::VariableRule::file_path,
     "the drel that tests run directly; by default, and always in the two pipeline tests, the "
     "package's target/debug/drel.exe"},
    {artifacts_var, harness::VariableRule::file_path,
     "a folder where each failed test keeps its runs, its failure report and its sandbox home, "
     "in a folder named after the test; unset, Bazel's TEST_UNDECLARED_OUTPUTS_DIR"},
    {update_var, harness::VariableRule::on_off,
     "the golden files rewritten from what the tool did instead of compared (the other checks "
     "still judge)"},
};

}  // namespace golden
