#pragma once
// The package root the suite was built for: each suite program compiles its
// own definition (see golden_package_root in CMake). It is one of the places
// where the suite looks for its package (package.hpp).

#include <filesystem>

namespace golden {

std::filesystem::path compiled_package_root();

}  // namespace golden
