#pragma once
// The runner's output facility for tests: what a test writes goes into its own
// capture buffer while capture is on, straight to the console otherwise.

#include <string_view>

namespace harness {

void test_print(std::string_view text);

}  // namespace harness
