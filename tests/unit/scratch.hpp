#pragma once
// Test-only helpers that the platform tests share.

#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.hpp"
#include "platform/temp_dir.hpp"
#include "support/scratch.hpp"

namespace platform_test {

// A fresh temporary folder of the test's own, removed when dropped.
inline platform::TempDir scratch() { return test_support::scratch_dir(); }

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
