// A placed file whose name leads to a pipe through links, as /dev/stdout
// does on Linux (a link to /proc/self/fd/1, a link to "pipe:[N]", which is no
// path): written straight through. A named pipe is refused when none reads
// it, and written with writes that wait when one does.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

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

TEST(PlacedFilePosix, ANamedPipeThatNoProcessReadsIsRefusedAtOnce) {
    const platform::TempDir dir = test_support::scratch_dir();
    const fs::path fifo = dir.path() / "test.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening it the old way waits here for a reader that never comes.
    auto placed = platform::PlacedFile::prepare(fifo);
    ASSERT_FALSE(placed);
    EXPECT_NE(placed.error().display().find("named pipe that no process reads from"), std::string::npos)
        << placed.error().diagnostic();
    EXPECT_EQ(placed.error().path(), fifo);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(PlacedFilePosix, ANamedPipeWithAReaderGetsEveryByteThroughWritesThatWaitForIt) {
    const platform::TempDir dir = test_support::scratch_dir();
    const fs::path fifo = dir.path() / "test.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    const std::string document(static_cast<std::size_t>(capacity) * 4, 'x');

    // The reader starts only once the pipe is full, so that the write must
    // wait for it rather than find the pipe busy and fail.
    std::atomic<bool> written{false};
    std::string received;
    std::thread drain([&] {
        int queued = 0;
        while (!written && (::ioctl(reader, FIONREAD, &queued) != 0 || queued < capacity))
            std::this_thread::yield();
        ::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK);
        char buffer[1 << 16];
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
            received.append(buffer, static_cast<std::size_t>(n));
    });
    {
        auto placed = platform::PlacedFile::prepare(fifo);
        EXPECT_TRUE(placed) << placed.error().diagnostic();
        if (placed) {
            const platform::Status wrote = placed.value().write(document);
            EXPECT_TRUE(wrote) << wrote.error().diagnostic();
            EXPECT_TRUE(placed.value().commit());
        }
        written = true;
    }
    drain.join();
    ::close(reader);
    EXPECT_EQ(received.size(), document.size());
    EXPECT_TRUE(fs::is_fifo(fifo));
}

}  // namespace
