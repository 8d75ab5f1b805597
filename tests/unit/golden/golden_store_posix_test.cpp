// Golden files that are not regular files, or too long: the test that reads
// one fails at once, naming it, and an update replaces it whole.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "golden/golden_store.hpp"
#include "golden/golden_update.hpp"
#include "support/failure_of.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::failure_of;

// Covers a named pipe, a link to a device and a file over the size limit. Opening the pipe to read
// could wait for a writer that never comes, and /dev/zero has no end, so the reader has to look at
// the type and size before it reads.
TEST(GoldenFilePosix, ThatIsNoRegularFileOrTooLongFailsItsTestAtOnce) {
    const fs::path dir = golden::golden_dir();
    fs::create_directories(dir);
    const fs::path fifo = dir / "fifo_case.stdout";
    const fs::path zero = dir / "zero_case.stdout";
    const fs::path long_one = dir / "long_case.exitcode";
    // These entries lie in the golden folder, not in a scratch folder, so an earlier run that was
    // cut short may have left them. mkfifo and create_symlink both fail on an existing name, while
    // removing a missing one is no error.
    fs::remove(fifo);
    fs::remove(zero);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", zero);
    ASSERT_TRUE(platform::write_file(long_one, ""));
    fs::resize_file(long_one, golden::golden_file_bytes + 1);  // sparse: no data written

    EXPECT_EQ(failure_of([] { golden::read_golden_stdout("fifo_case"); }),
              "Failed to read " + fifo.string() + ": it is a named pipe, not a regular file");
    EXPECT_EQ(failure_of([] { golden::read_golden_stdout("zero_case"); }),
              "Failed to read " + zero.string() + ": it is a character device, not a regular file");
    EXPECT_EQ(failure_of([] { golden::read_golden_exit_code("long_case"); }),
              "Failed to read " + long_one.string() + ": it holds " + std::to_string(golden::golden_file_bytes + 1) +
                  " bytes, more than the " + std::to_string(golden::golden_file_bytes) + " it may hold");
    fs::remove(fifo);
    fs::remove(zero);
    fs::remove(long_one);
}

TEST(GoldenFilePosix, AnUpdateReplacesANamedPipeWithTheFile) {
    const platform::TempDir dir = test_support::scratch_dir();
    const fs::path fifo = dir.path() / "x.stdout";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The three values are the file name, the new content and whether it is an exit code.
    const auto written = golden::write_golden_file(fifo, {"x.stdout", "a\n", false});
    ASSERT_TRUE(written) << written.error().diagnostic();
    EXPECT_TRUE(written.value());
    // symlink_status looks at the entry itself, so a link to a regular file would not pass.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fifo)));
    EXPECT_EQ(test_support::content(fifo), "a\n");
}

}  // namespace
