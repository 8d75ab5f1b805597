// A whole file read only when it is a regular file within its bound.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/fs/files.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

TEST(ReadRegularFile, ReadsAFileWithinItsBoundAndRefusesOneBeyondIt) {
    const platform::TempDir dir = test_support::scratch_dir();
    const struct {
        const char* label;
        std::string bytes;
        std::optional<std::string> refusal;  // none: read whole
    } cases[] = {
        {"empty", "", std::nullopt},
        {"at the bound", std::string("a\0\r\n", 4), std::nullopt},
        {"one byte over", "abcde", "it holds 5 bytes, more than the 4 it may hold"},
    };
    for (const auto& c : cases) {
        const fs::path path = dir.path() / c.label;
        ASSERT_TRUE(platform::write_file(path, c.bytes));
        const auto read = platform::read_regular_file(path, 4);
        if (c.refusal) {
            ASSERT_FALSE(read) << c.label;
            EXPECT_EQ(read.error().display(), *c.refusal) << c.label;
            EXPECT_EQ(read.error().path(), path) << c.label;
        } else {
            ASSERT_TRUE(read) << c.label << ": " << read.error().diagnostic();
            EXPECT_EQ(read.value(), c.bytes) << c.label;
        }
    }
    // A folder is refused, in the words of each system.
    EXPECT_FALSE(platform::read_regular_file(dir.path(), 4));
}

}  // namespace
