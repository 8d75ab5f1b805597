// Files written piece by piece: every write and the close report the system's own error.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/fs/files.hpp"
#include "platform/fs/output_file.hpp"
#include "platform/fs/temp_dir.hpp"

namespace platform {
namespace {

TEST(OutputFile, CreatesEmptiesAndWritesPieces) {
    auto dir = TempDir::create();
    ASSERT_TRUE(dir) << dir.error().diagnostic();
    const auto path = dir.value().path() / "log.txt";
    ASSERT_TRUE(write_file(path, "old contents that must go"));
    {
        auto file = OutputFile::create(path);
        ASSERT_TRUE(file) << file.error().diagnostic();
        ASSERT_TRUE(file.value().write("ok alpha\n"));
        ASSERT_TRUE(file.value().write(""));
        ASSERT_TRUE(file.value().write("failed beta\n"));
        ASSERT_TRUE(file.value().close());
    }
    auto text = read_file(path);
    ASSERT_TRUE(text);
    EXPECT_EQ(text.value(), "ok alpha\nfailed beta\n");
}

TEST(OutputFile, CreateInAMissingFolderNamesTheSystemError) {
    auto dir = TempDir::create();
    ASSERT_TRUE(dir);
    auto file = OutputFile::create(dir.value().path() / "missing" / "log.txt");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().kind, ErrorKind::not_found) << file.error().diagnostic();
    EXPECT_TRUE(file.error().os_code.has_value());
}

TEST(NullDevice, TakesWritesAndReadsAsEmpty) {
    std::FILE* out = std::fopen(null_device(), "wb");
    ASSERT_NE(out, nullptr) << null_device();
    EXPECT_GE(std::fputs("swallowed", out), 0);
    EXPECT_EQ(std::fclose(out), 0);
    std::FILE* in = std::fopen(null_device(), "rb");
    ASSERT_NE(in, nullptr) << null_device();
    EXPECT_EQ(std::fgetc(in), EOF);
    std::fclose(in);
}

TEST(OutputFile, AFullDeviceGivesTheSystemsMessage) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    auto file = OutputFile::create("/dev/full");
    ASSERT_TRUE(file) << file.error().diagnostic();
    const Status written = file.value().write("ok golden_setup\n");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().display(), "No space left on device (os error 28)");
}

}  // namespace
}  // namespace platform
