// File operations on Windows: their errors and the bytes they keep.

#include <gtest/gtest.h>

#include <string>

#include "platform/base/windows.hpp"
#include "platform/fs/files.hpp"
#include "platform/fs/temp_dir.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using platform::ErrorKind;
using platform::TempDir;
using test_support::scratch_dir;

// The four operations run in turn while the table is being filled, so every error is already held
// when the loop starts. The first and third rows need names that nothing has made: "nothing" has
// an existing parent and gives ERROR_FILE_NOT_FOUND, while "no" is itself missing and gives
// ERROR_PATH_NOT_FOUND. Both codes must map to the one kind, not_found.
TEST(Win32Fs, FailuresCarryTheirKindCodeMessageAndPath) {
    const TempDir dir = scratch_dir();
    const struct {
        const char* label;
        platform::Error error;
        ErrorKind kind;
        DWORD code;
        fs::path path;
    } cases[] = {
        {"read missing", platform::read_file(dir.path() / "nothing").error(), ErrorKind::not_found,
         ERROR_FILE_NOT_FOUND, dir.path() / "nothing"},
        {"read a folder", platform::read_file(dir.path()).error(), ErrorKind::permission_denied,
         ERROR_ACCESS_DENIED, dir.path()},
        {"write into missing folder", platform::write_file(dir.path() / "no" / "f", "x").error(),
         ErrorKind::not_found, ERROR_PATH_NOT_FOUND, dir.path() / "no" / "f"},
        {"create existing folder", platform::create_dir_exclusive(dir.path()).error(),
         ErrorKind::already_exists, ERROR_ALREADY_EXISTS, dir.path()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind) << c.label << ": " << c.error.diagnostic();
        EXPECT_EQ(c.error.os_code(), static_cast<std::int64_t>(c.code)) << c.label;
        EXPECT_EQ(c.error.path(), c.path) << c.label;
        // The system's own text, without the line end FormatMessageW adds.
        EXPECT_FALSE(c.error.message().empty()) << c.label;
        // Neither character may stand anywhere in the text, not just at its end.
        EXPECT_EQ(c.error.message().find_first_of("\r\n"), std::string::npos) << c.label;
    }
}

TEST(Win32Fs, WriteThenReadGivesTheBytesBack) {
    const TempDir dir = scratch_dir();
    // Fourteen bytes that text mode would alter: it turns "\n" into "\r\n" on writing and takes
    // 0x1A for the end of the file on reading. The length 3 is given because the literal begins
    // with a zero byte, where a plain C string would end.
    std::string bytes = "line\r\nline\n";
    bytes += std::string("\0\x1A\xFF", 3);
    ASSERT_TRUE(platform::write_file(dir.path() / "f", bytes).ok());
    // The longer text goes first to show that a write empties the file: laid over it, "short"
    // would read back as "shortr content first".
    ASSERT_TRUE(platform::write_file(dir.path() / "g", "longer content first").ok());
    ASSERT_TRUE(platform::write_file(dir.path() / "g", "short").ok());
    EXPECT_EQ(platform::read_file(dir.path() / "f").value(), bytes);
    EXPECT_EQ(platform::read_file(dir.path() / "g").value(), "short");
}

}  // namespace
