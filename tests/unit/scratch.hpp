#pragma once
// Test-only helpers that the platform tests share.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.hpp"
#include "platform/temp_dir.hpp"

namespace platform_test {

// A fresh temporary folder of the test's own, removed when dropped.
inline platform::TempDir scratch() {
    auto dir = platform::TempDir::create();
    if (!dir) throw std::runtime_error(dir.error().diagnostic());
    return std::move(dir).value();
}

// The file's bytes, or what kept them away, for a comparison.
inline std::string content(const std::filesystem::path& path) {
    auto bytes = platform::read_file(path);
    return bytes ? bytes.value() : "(" + bytes.error().display() + ")";
}

// The pieces of a child's output that ends each piece with a NUL.
inline std::vector<std::string> split_nul(std::string_view bytes) {
    std::vector<std::string> parts;
    while (!bytes.empty()) {
        const auto end = bytes.find('\0');
        parts.emplace_back(bytes.substr(0, end));
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    }
    return parts;
}

}  // namespace platform_test
