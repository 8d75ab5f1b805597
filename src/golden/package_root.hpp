#pragma once
// The package's source folder, fixed when the suite program is built: each
// suite program compiles its own definition (see golden_package_root in CMake).

#include <filesystem>

namespace golden {

std::filesystem::path package_root();

}  // namespace golden
