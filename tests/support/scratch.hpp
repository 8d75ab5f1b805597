#pragma once

#include <filesystem>
#include <string>

#include "platform/fs/temp_dir.hpp"

namespace test_support {

// A new temporary folder of the test's own, deleted with its owner. Throws
// when none can be made, which fails the test that asked.
platform::TempDir scratch_dir();

// The file's bytes, or what kept them away, for a comparison.
std::string content(const std::filesystem::path& path);

}  // namespace test_support
