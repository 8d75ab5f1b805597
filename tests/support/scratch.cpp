#include "support/scratch.hpp"

#include <stdexcept>

#include "platform/fs/files.hpp"

namespace test_support {

platform::TempDir scratch_dir() {
    auto dir = platform::TempDir::create();
    if (!dir) throw std::runtime_error("no temporary folder: " + dir.error().diagnostic());
    return std::move(dir).value();
}

std::string content(const std::filesystem::path& path) {
    auto bytes = platform::read_file(path);
    return bytes ? bytes.value() : "(" + bytes.error().display() + ")";
}

}  // namespace test_support
