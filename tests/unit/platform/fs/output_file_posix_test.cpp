// A placed file whose name leads to a pipe through links, as /dev/stdout
// does on Linux (a link to /proc/self/fd/1, a link to "pipe:[N]", which is no
// path): written straight through.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/fs/output_file.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

TEST(PlacedFilePosix, ANameThatLeadsToAPipeThroughLinksIsWrittenStraightThrough) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const fs::path fd_link = "/proc/self/fd/" + std::to_string(pipe_ends[1]);
    if (!fs::is_symlink(fd_link)) GTEST_SKIP() << "no /proc/self/fd here";
    const platform::TempDir dir = test_support::scratch_dir();
    const fs::path name = dir.path() / "test.xml";
    fs::create_symlink(fd_link, name);
    {
        auto placed = platform::PlacedFile::prepare(name);
        ASSERT_TRUE(placed) << placed.error().diagnostic();
        ASSERT_TRUE(placed.value().write("<doc/>"));
        ASSERT_TRUE(placed.value().commit());
    }
    ::close(pipe_ends[1]);
    char got[16] = {};
    EXPECT_EQ(::read(pipe_ends[0], got, sizeof got), 6);
    ::close(pipe_ends[0]);
    EXPECT_STREQ(got, "<doc/>");
    EXPECT_TRUE(fs::is_symlink(name));
}

}  // namespace
