// copy_tree on POSIX: sparse files keep their holes, entries of other kinds
// are left out, a folder swapped for a link while it is copied leads
// nowhere else, errors name their entry, and any depth takes two
// descriptors.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/copy_tree.hpp"
#include "platform/fs/files.hpp"
#include "support/fake_openat.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::content;

// Bytes come first, then entries: 1,048,576 bytes of data and 1000 entries, more than any tree
// here needs. Each test takes a fresh one because copy_tree counts what it uses in the budget it
// is given.
platform::CopyBudget plenty() { return {1 << 20, 1000}; }

TEST(CopyTreePosix, ASparseFileKeepsItsHolesAndCostsOnlyItsData) {
    const platform::TempDir dir = test_support::scratch_dir();
    const fs::path from = dir.path() / "home";
    fs::create_directories(from);
    constexpr off_t size = off_t{1} << 30;  // 1 GiB, nearly all hole
    {
        const int fd = ::open((from / "sparse").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // Writing at 536,870,912 in an empty file leaves a hole before the six bytes; the
        // ftruncate after it adds a second hole up to the full 1 GiB. The copy thus has to handle
        // a leading and a trailing hole.
        ASSERT_EQ(::pwrite(fd, "middle", 6, size / 2), 6);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }
    struct stat original {};
    ASSERT_EQ(::stat((from / "sparse").c_str(), &original), 0);
    // st_blocks counts units of 512 bytes whatever the file system's own block size. If the
    // original already takes more than 16 MiB, the holes were filled on writing and the copy could
    // prove nothing.
    if (original.st_blocks * 512 > 16 * 1024 * 1024) GTEST_SKIP() << "this file system keeps no holes";

    platform::CopyBudget budget = plenty();  // 1 MiB of data: far less than the file's size
    const auto left_out = platform::copy_tree(from, dir.path() / "copy", budget);
    // The streamed text is evaluated only when the assertion fails, so left_out[0] is not touched
    // while the list is empty.
    ASSERT_TRUE(left_out.empty()) << left_out[0].why;
    struct stat copy {};
    ASSERT_EQ(::stat((dir.path() / "copy" / "sparse").c_str(), &copy), 0);
    // Guards the trailing hole: a copy that stopped after its last data would be 536,870,918 bytes
    // long.
    EXPECT_EQ(copy.st_size, size);
    EXPECT_LE(copy.st_blocks * 512, 16 * 1024 * 1024) << "the holes became data";
    // The budget has to count data and not length, as the length alone is 1024 times the limit.
    EXPECT_LT(budget.bytes_used, 1u << 20);
    const int fd = ::open((dir.path() / "copy" / "sparse").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Six bytes are read into seven zeroed ones, so the last stays as the terminator that the
    // string comparison needs.
    char middle[7] = {};
    EXPECT_EQ(::pread(fd, middle, 6, size / 2), 6);
    ::close(fd);
    EXPECT_STREQ(middle, "middle");
}

TEST(CopyTreePosix, EntriesOfOtherKindsAreLeftOutWithTheirKind) {
    const platform::TempDir dir = test_support::scratch_dir();
    const fs::path from = dir.path() / "home";
    fs::create_directories(from);
    // Opening a named pipe for reading normally waits for a writer, and there is none here, so a
    // copy that treated it as a plain file would hang instead of failing.
    ASSERT_EQ(::mkfifo((from / "pipe").c_str(), 0600), 0);
    ASSERT_TRUE(platform::write_file(from / "kept", "k").ok());
    platform::CopyBudget budget = plenty();
    const auto left_out = platform::copy_tree(from, dir.path() / "copy", budget);
    ASSERT_EQ(left_out.size(), 1u);
    EXPECT_EQ(left_out[0].entry, "pipe");
    EXPECT_EQ(left_out[0].why, "not kept: a named pipe, neither a file, a folder nor a link");
    // The pipe is left out for its kind and not because a call failed, so there is a reason but no
    // error value.
    EXPECT_FALSE(left_out[0].error.has_value());
    EXPECT_EQ(content(dir.path() / "copy" / "kept"), "k");
    // symlink_status looks at the entry itself, so even a dangling link left under this name would
    // count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "copy" / "pipe")));
}

TEST(CopyTreePosix, AFolderSwappedForALinkLeadsNowhereElse) {
    const platform::TempDir dir = test_support::scratch_dir();
    const fs::path from = dir.path() / "home";
    fs::create_directories(from / "sub");
    fs::create_directories(dir.path() / "outside");
    ASSERT_TRUE(platform::write_file(dir.path() / "outside" / "secret", "s").ok());
    platform::CopyBudget budget = plenty();
    std::vector<platform::LeftOut> left_out;
    {
        // "sub" swapped for a link to a folder outside just before the copy
        // opens it, as a tool still running might.
        bool swapped = false;
        // The hook sees each name before it is opened. An empty optional lets the real open go
        // ahead, so the swap happens between listing "sub" and opening it.
        const test_support::FakeOpenat fake([&](std::string_view name) -> std::optional<int> {
            // The flag limits the swap to the first open of "sub"; a second try would rename the
            // link onto the moved folder, which fails and throws.
            if (name != "sub" || swapped) return std::nullopt;
            swapped = true;
            // The folder has to move away first, because a link cannot be made under a name that
            // is still taken.
            fs::rename(from / "sub", from / "sub.moved");
            fs::create_directory_symlink(dir.path() / "outside", from / "sub");
            return std::nullopt;
        });
        left_out = platform::copy_tree(from, dir.path() / "copy", budget);
    }
    // This path is resolved through links, so the check fails both if the outside file was copied
    // and if "sub" became a link to the outside folder.
    EXPECT_FALSE(fs::exists(dir.path() / "copy" / "sub" / "secret"));
    ASSERT_EQ(left_out.size(), 1u);
    EXPECT_EQ(left_out[0].entry, "sub");
    EXPECT_EQ(left_out[0].why, "not kept: it changed while it was being copied");
}

// An error is noted with its entry and the copy goes on; a file is never
// left half made.

TEST(CopyTreePosix, AnErrorNamesItsEntryAndTheRestIsCopied) {
    const platform::TempDir dir = test_support::scratch_dir();
    const fs::path from = dir.path() / "home";
    fs::create_directories(from / "deep");
    ASSERT_TRUE(platform::write_file(from / "deep" / "secret", "s").ok());
    ASSERT_TRUE(platform::write_file(from / "deep" / "zz", "z").ok());
    platform::CopyBudget budget = plenty();
    std::vector<platform::LeftOut> left_out;
    {
        // A number from the hook makes the open fail with that errno. The name compared is the
        // bare "secret", without "deep", because entries are opened relative to their folder.
        const test_support::FakeOpenat fake(
            [](std::string_view name) { return name == "secret" ? std::optional<int>(EACCES) : std::nullopt; });
        left_out = platform::copy_tree(from, dir.path() / "copy", budget);
    }
    ASSERT_EQ(left_out.size(), 1u);
    // The entry is given relative to the top of the copied tree, not as a full path or a bare
    // name.
    EXPECT_EQ(left_out[0].entry, fs::path("deep") / "secret");
    EXPECT_EQ(left_out[0].why, "not kept: Permission denied (os error 13)");
    ASSERT_TRUE(left_out[0].error.has_value());
    EXPECT_EQ(left_out[0].error->kind(), platform::ErrorKind::permission_denied);
    EXPECT_FALSE(fs::exists(dir.path() / "copy" / "deep" / "secret"));
    // "zz" lies in the same folder as the refused file, so one failed entry must not end the copy
    // of its folder.
    EXPECT_EQ(content(dir.path() / "copy" / "deep" / "zz"), "z");
}

// Deeper than a path may be long: each level is opened from the one above.
TEST(CopyTreePosix, ATreeDeeperThanAPathIsCopiedWhole) {
    const platform::TempDir dir = test_support::scratch_dir();
    const fs::path from = dir.path() / "home";
    fs::create_directories(from);
    const std::string name(200, 'd');
    // The tree is built through descriptors, because a single path to the bottom would be about 30
    // x 201 = 6030 bytes and the system would refuse it.
    int fd = ::open(from.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 30; ++i) {  // 30 x 201 bytes: past PATH_MAX
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
        // The child is opened before its parent is closed, since the parent's descriptor is the
        // only way to reach it; at most two are open at a time.
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    const int file = ::openat(fd, "bottom", O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(::write(file, "b", 1), 1);
    ::close(file);
    ::close(fd);

    platform::CopyBudget budget = plenty();
    const auto left_out = platform::copy_tree(from, dir.path() / "copy", budget);
    EXPECT_TRUE(left_out.empty()) << left_out.front().entry << ": " << left_out.front().why;
    EXPECT_EQ(budget.entries_used, 32u);  // the top, 30 folders, the file
    // Folders use up entries but no bytes, so the single byte in "bottom" is the whole sum.
    EXPECT_EQ(budget.bytes_used, 1u);
}

}  // namespace
