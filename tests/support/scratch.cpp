#include "support/scratch.hpp"

#include <stdexcept>

namespace test_support {

platform::TempDir scratch_dir() {
    auto dir = platform::TempDir::create();
    if (!dir) throw std::runtime_error("no temporary folder: " + dir.error().diagnostic());
    return std::move(dir).value();
}

}  // namespace test_support
