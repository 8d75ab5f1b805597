#pragma once
// Where the suite's files lie within its package, with forward slashes.

#include <string_view>

namespace golden {

// The golden files.
inline constexpr std::string_view golden_dir_in_package = "tests/golden/drel";
// The tool the tests start by default.
inline constexpr std::string_view tool_in_package = "target/debug/drel.exe";

}  // namespace golden
