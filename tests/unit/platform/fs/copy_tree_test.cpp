// copy_tree on every system: links kept as links (the top too), entries of
// other kinds left out with their reason, and the budget of bytes and entries.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/fs/copy_tree.hpp"
#include "platform/fs/files.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::content;

std::set<std::string> tree_of(const fs::path& root) {
    std::set<std::string> names;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it)
        names.insert(it->path().lexically_relative(root).generic_string() + (it->is_symlink() ? " -> link" : ""));
    return names;
}

// "entry: why" for each entry left out.
std::vector<std::string> reasons(const std::vector<platform::LeftOut>& left_out) {
    std::vector<std::string> out;
    for (const auto& l : left_out) out.push_back(l.entry.generic_string() + ": " + l.why);
    return out;
}

platform::CopyBudget plenty() { return {1 << 20, 1000}; }

TEST(CopyTree, LinksAreCopiedAsLinksAndNeverFollowed) {
    const platform::TempDir dir = test_support::scratch_dir();
    const fs::path from = dir.path() / "home";
    fs::create_directories(from / ".vusk" / "qorm");
    fs::create_directories(dir.path() / "outside");
    ASSERT_TRUE(platform::write_file(dir.path() / "outside" / "secret", "s").ok());
    ASSERT_TRUE(platform::write_file(from / ".vusk" / "qorm" / "ready", std::string("\0\xff", 2)).ok());
    std::error_code ec;
    fs::create_directory_symlink(dir.path() / "outside", from / "out", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    fs::create_symlink("no such target", from / "dangling", ec);
    ASSERT_FALSE(ec) << ec.message();
    platform::CopyBudget budget = plenty();
    const auto left_out = platform::copy_tree(from, dir.path() / "copy", budget);
    EXPECT_EQ(reasons(left_out), std::vector<std::string>{});
    EXPECT_EQ(tree_of(dir.path() / "copy"),
              (std::set<std::string>{".vusk", ".vusk/qorm", ".vusk/qorm/ready", "dangling -> link", "out -> link"}));
    EXPECT_EQ(content(dir.path() / "copy" / ".vusk" / "qorm" / "ready"), std::string("\0\xff", 2));
    EXPECT_EQ(fs::read_symlink(dir.path() / "copy" / "out"), dir.path() / "outside");
    EXPECT_EQ(fs::read_symlink(dir.path() / "copy" / "dangling"), "no such target");
    EXPECT_EQ(budget.entries_used, 6u);  // the top, two folders, the file, two links
    EXPECT_EQ(budget.bytes_used, 2u);
}

// A tool that moved the home away and put a link to another folder in its
// place: the copy is that link, not the other folder's files.
TEST(CopyTree, ATopThatIsALinkIsKeptAsTheLink) {
    const platform::TempDir dir = test_support::scratch_dir();
    fs::create_directories(dir.path() / "elsewhere");
    ASSERT_TRUE(platform::write_file(dir.path() / "elsewhere" / "not_the_home", "x").ok());
    std::error_code ec;
    fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "home", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    platform::CopyBudget budget = plenty();
    const auto left_out = platform::copy_tree(dir.path() / "home", dir.path() / "copy", budget);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "copy"));
    EXPECT_EQ(fs::read_symlink(dir.path() / "copy"), dir.path() / "elsewhere");
    ASSERT_EQ(left_out.size(), 1u);
    EXPECT_EQ(left_out[0].entry, fs::path());
    EXPECT_NE(left_out[0].why.find("kept as that link, what it leads to not copied"), std::string::npos)
        << left_out[0].why;
}

// What one test keeps is bounded: a file whose data would pass the bytes
// left is left out whole, and once the entries are spent nothing more is
// made, each with its reason.
TEST(CopyTree, TheBudgetLeavesOutWhatWouldPassIt) {
    struct Case {
        const char* label;
        platform::CopyBudget budget;
        std::set<std::string> kept;
        std::vector<std::string> reasons;
    };
    const Case cases[] = {
        {"within the budget", {100, 100}, {"a", "b", "c", "c/d"}, {}},
        {"a file too big for the bytes left", {12, 100}, {"a", "c", "c/d"},
         {"b: not kept: its 10 bytes of data would pass the 12 bytes kept in all (9 left)"}},
        {"entries spent", {100, 3}, {"a", "b"},
         {"c: not kept, nor what comes after it here: 3 entries kept in all"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const platform::TempDir dir = test_support::scratch_dir();
        const fs::path from = dir.path() / "home";
        fs::create_directories(from / "c");
        ASSERT_TRUE(platform::write_file(from / "a", "aaa").ok());
        ASSERT_TRUE(platform::write_file(from / "b", "bbbbbbbbbb").ok());
        ASSERT_TRUE(platform::write_file(from / "c" / "d", "dd").ok());
        platform::CopyBudget budget = c.budget;
        EXPECT_EQ(reasons(platform::copy_tree(from, dir.path() / "copy", budget)), c.reasons);
        EXPECT_EQ(tree_of(dir.path() / "copy"), c.kept);
    }
}

}  // namespace
