// What is not a regular file is refused at once: a named pipe that no one
// writes is not waited on, a device that never ends is not read.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/fs/files.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

TEST(ReadRegularFilePosix, RefusesWhatIsNotARegularFileThroughLinks) {
    const platform::TempDir dir = test_support::scratch_dir();
    const fs::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path zero = dir.path() / "zero";
    fs::create_symlink("/dev/zero", zero);
    const fs::path to_fifo = dir.path() / "to_fifo";
    fs::create_symlink("fifo", to_fifo);
    const struct {
        fs::path path;
        const char* refusal;
    } cases[] = {
        {fifo, "it is a named pipe, not a regular file"},
        {to_fifo, "it is a named pipe, not a regular file"},
        {zero, "it is a character device, not a regular file"},
        {dir.path(), "it is a folder, not a regular file"},
    };
    for (const auto& c : cases) {
        const auto read = platform::read_regular_file(c.path, 1024);
        ASSERT_FALSE(read) << c.path;
        EXPECT_EQ(read.error().display(), c.refusal) << c.path;
        EXPECT_EQ(read.error().path(), c.path);
    }
    // A link to a regular file is read through.
    const fs::path to_file = dir.path() / "to_file";
    ASSERT_TRUE(platform::write_file(dir.path() / "file", "bytes"));
    fs::create_symlink("file", to_file);
    const auto read = platform::read_regular_file(to_file, 1024);
    ASSERT_TRUE(read) << read.error().diagnostic();
    EXPECT_EQ(read.value(), "bytes");
}

}  // namespace
