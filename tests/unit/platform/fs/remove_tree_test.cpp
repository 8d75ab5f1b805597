// remove_tree: everything below the folder goes, and nothing outside it.

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "platform/fs/files.hpp"
#include "platform/fs/remove_tree.hpp"
#include "platform/fs/temp_dir.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using platform::TempDir;

using test_support::scratch_dir;

void put(const fs::path& path, std::string_view bytes) {
    const platform::Status written = platform::write_file(path, bytes);
    if (!written) throw std::runtime_error(written.error().diagnostic());
}

using test_support::content;

TEST(RemoveTree, DeletesNestedFoldersAndReadOnlyEntries) {
    const TempDir base = scratch_dir();
    const fs::path tree = base.path() / "tree";
    fs::create_directories(tree / "a" / "b" / "c");
    put(tree / "top", "x");
    put(tree / "a" / "b" / "c" / "deep", "x");
    put(tree / "a" / "read-only", "x");
    fs::permissions(tree / "a" / "read-only", fs::perms::owner_read, fs::perm_options::replace);
    fs::permissions(tree / "a" / "b", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);

    const platform::Status removed = platform::remove_tree(tree);
    EXPECT_TRUE(removed.ok()) << removed.error().diagnostic();
    EXPECT_FALSE(platform::path_exists(tree));
    EXPECT_TRUE(fs::is_directory(base.path()));
}

TEST(RemoveTree, AFileIsDeletedAndAMissingPathIsNoError) {
    const TempDir base = scratch_dir();
    put(base.path() / "file", "x");
    for (const fs::path& path : {base.path() / "file", base.path() / "missing", base.path() / "no" / "such"}) {
        const platform::Status removed = platform::remove_tree(path);
        EXPECT_TRUE(removed.ok()) << removed.error().diagnostic();
        EXPECT_FALSE(platform::path_exists(path));
    }
}

// Where the system lets this process make symbolic links (not on Windows
// without the right or developer mode, nor under Wine, which claims to make
// them and makes nothing): a link inside the tree, or the tree's path itself
// being a link, goes as a link and what it points to stays whole.
TEST(RemoveTree, LinksAreRemovedAsLinksAndWhatTheyPointToStays) {
    const TempDir base = scratch_dir();
    const fs::path outside = base.path() / "outside";
    fs::create_directories(outside / "inner");
    put(outside / "keep", "kept");
    put(outside / "inner" / "keep", "kept");
    const fs::path tree = base.path() / "tree";
    fs::create_directories(tree / "sub");

    std::error_code ec;
    fs::create_directory_symlink(outside, tree / "sub" / "folder_link", ec);
    if (ec || !fs::is_symlink(tree / "sub" / "folder_link"))
        GTEST_SKIP() << "this system made no symbolic link: " << ec.message();
    fs::create_symlink(outside / "keep", tree / "file_link");
    fs::create_directory_symlink(outside, base.path() / "top_link");

    for (const fs::path& path : {tree, base.path() / "top_link"}) {
        const platform::Status removed = platform::remove_tree(path);
        EXPECT_TRUE(removed.ok()) << removed.error().diagnostic();
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    }
    EXPECT_EQ(content(outside / "keep"), "kept");
    EXPECT_EQ(content(outside / "inner" / "keep"), "kept");
}

}  // namespace
