#pragma once

#include "platform/temp_dir.hpp"

namespace test_support {

// A new temporary folder of the test's own, deleted with its owner. Throws
// when none can be made, which fails the test that asked.
platform::TempDir scratch_dir();

}  // namespace test_support
