// remove_tree on POSIX: folders whose owner took away their own rights, and
// trees deeper than the process may hold descriptors open. Root ignores those
// rights, so as root the case runs in a child process that has become the
// unprivileged user nobody; a lowered limit is set in a child process too.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/fs/files.hpp"
#include "platform/fs/remove_tree.hpp"
#include "platform/fs/temp_dir.hpp"
#include "support/fake_openat.hpp"

namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

// Runs `body` in a child process; its result is the failure text, empty
// when there is none.
std::string in_child(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        ::close(fds[0]);
        const std::string failure = body();
        (void)!::write(fds[1], failure.data(), failure.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string failure;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) failure.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return "the child ended abnormally";
    return failure;
}

// Runs `body` without the power to ignore permissions.
std::string unprivileged(const std::function<std::string()>& body) {
    if (::geteuid() != 0) return body();
    return in_child([&] {
        return (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ? std::string("cannot become nobody") : body();
    });
}

std::string remove_locked_folders() {
    auto base = platform::TempDir::create();
    if (!base) return base.error().diagnostic();
    const fs::path tree = base.value().path() / "tree";
    for (const char* dir : {"locked/inner", "read-only", "write-only", "empty-locked"})
        fs::create_directories(tree / dir);
    for (const char* file : {"locked/inner/file", "read-only/file", "write-only/file"})
        if (auto written = platform::write_file(tree / file, "x"); !written) return written.error().diagnostic();
    // Innermost first: a folder without rights cannot be changed below.
    const std::pair<const char*, mode_t> modes[] = {
        {"locked/inner", 0}, {"locked", 0}, {"read-only", 0500}, {"write-only", 0300}, {"empty-locked", 0}};
    for (const auto& [dir, mode] : modes)
        if (::chmod((tree / dir).c_str(), mode) != 0) return std::string("cannot chmod ") + dir;

    const platform::Status removed = platform::remove_tree(tree);
    if (!removed) return removed.error().diagnostic();
    if (platform::path_exists(tree)) return "the tree is still there";
    return "";
}

TEST(RemoveTreePosix, FoldersWithoutTheirOwnersRightsAreMadeRemovable) {
    EXPECT_EQ(unprivileged(remove_locked_folders), "");
}

// Another process of the same user may swap a folder that is being made
// removable for a link to one outside the tree, at any step. The injected
// openat does so once, just before or just after the chosen opening of the
// folder's name; the outside folder must keep its rights and what it holds.
struct Swap {
    const char* label;
    int before_open;  // the opening of the name that the swap comes before (0: none)
    int after_open;   // the opening it comes after (0: none)
};

const Swap swaps[] = {
    {"before the first look", 1, 0},
    {"between the refused open and the bare reference", 2, 0},
    {"after the bare reference", 0, 2},
};

struct SwapState {
    Swap swap;
    fs::path tree;
    fs::path outside;
    int opens = 0;
};
SwapState swap_state;

void swap_for_link() {
    std::error_code ec;
    fs::rename(swap_state.tree / "locked", swap_state.tree / "away", ec);
    fs::create_directory_symlink(swap_state.outside, swap_state.tree / "locked", ec);
}

std::string remove_while_swapped(const Swap& swap) {
    auto base = platform::TempDir::create();
    if (!base) return base.error().diagnostic();
    swap_state = SwapState{swap, base.value().path() / "tree", base.value().path() / "outside"};
    fs::create_directories(swap_state.tree / "locked");
    fs::create_directories(swap_state.outside);
    if (auto written = platform::write_file(swap_state.outside / "file", "x"); !written)
        return written.error().diagnostic();
    if (::chmod(swap_state.outside.c_str(), 0) != 0 || ::chmod((swap_state.tree / "locked").c_str(), 0) != 0)
        return "cannot take the rights away";
    {
        const test_support::FakeOpenat fake(
            [](std::string_view name) -> std::optional<int> {
                if (name == "locked" && ++swap_state.opens == swap_state.swap.before_open) swap_for_link();
                return std::nullopt;
            },
            [](std::string_view name) {
                if (name == "locked" && swap_state.opens == swap_state.swap.after_open) swap_for_link();
            });
        (void)platform::remove_tree(swap_state.tree);  // may fail on the link: only the outside matters
    }
    std::string failures;
    if (swap_state.opens < std::max(swap.before_open, swap.after_open))
        failures += "the folder's name was opened only " + std::to_string(swap_state.opens) + " times\n";
    struct stat st {};
    if (::stat(swap_state.outside.c_str(), &st) != 0) return failures + "the outside folder is gone";
    if ((st.st_mode & 07777) != 0) failures += "the outside folder's rights were changed\n";
    if (::chmod(swap_state.outside.c_str(), 0700) != 0 || !platform::path_exists(swap_state.outside / "file"))
        failures += "the outside folder lost its file\n";
    return failures;
}

TEST(RemoveTreePosix, AFolderSwappedForALinkChangesNothingOutside) {
    for (const Swap& swap : swaps)
        EXPECT_EQ(unprivileged([&] { return remove_while_swapped(swap); }), "") << swap.label;
}

// A process still writing into the tree (a helper that a tool left) adds an
// entry to a folder after it was listed: each time a subfolder is opened,
// the injected openat makes another one in the tree, `refills` times in all.
// Removal tries again, and gives up, naming the folder, only once its
// patience is spent.

TEST(RemoveTreePosix, AFolderRefilledAfterItWasListedIsTriedAgain) {
    // The patience that the writer that stops must not outlast is ample.
    const struct {
        const char* label;
        int refills;
        std::chrono::milliseconds patience;
        bool removed;
    } cases[] = {{"a writer that stops", 3, std::chrono::minutes(1), true},
                 {"one that never stops", 1 << 30, std::chrono::milliseconds(300), false}};
    for (const auto& c : cases) {
        auto base = platform::TempDir::create();
        ASSERT_TRUE(base) << base.error().diagnostic();
        const fs::path tree = base.value().path() / "tree";
        fs::create_directories(tree / "sub0");
        int opens = 0;
        platform::Status removed = platform::ok_status();
        {
            const test_support::FakeOpenat fake([&](std::string_view name) -> std::optional<int> {
                if (name.starts_with("sub") && opens++ < c.refills)
                    (void)platform::create_dir_exclusive(tree / ("sub" + std::to_string(opens)));
                return std::nullopt;
            });
            removed = platform::remove_tree(tree, c.patience);
        }
        EXPECT_EQ(removed.ok(), c.removed) << c.label << ": " << (removed ? "" : removed.error().diagnostic());
        EXPECT_EQ(platform::path_exists(tree), !c.removed) << c.label;
        if (!removed) {
            EXPECT_EQ(removed.error().path(), tree) << c.label;
        }
    }
}

// Other threads hold every descriptor the process may open: each opening
// fails with EMFILE, `busy` times in all. Removal waits for them to close
// theirs, within its patience; an empty folder needs no descriptor at all.
int busy_openings = 0;

int busy_openat(int dir, const char* name, int flags) {
    if (busy_openings > 0) {
        --busy_openings;
        errno = EMFILE;
        return -1;
    }
    return ::openat(dir, name, flags);
}

TEST(RemoveTreePosix, DescriptorsInUseElsewhereAreWaitedFor) {
    const struct {
        const char* label;
        bool empty;
        int busy;
        std::chrono::milliseconds patience;
        bool removed;
    } cases[] = {{"an empty folder", true, 1 << 30, std::chrono::milliseconds(0), true},
                 {"a tree, once others close theirs", false, 3, std::chrono::minutes(1), true},
                 {"a tree, while none ever comes free", false, 1 << 30, std::chrono::milliseconds(300), false}};
    for (const auto& c : cases) {
        auto base = platform::TempDir::create();
        ASSERT_TRUE(base) << base.error().diagnostic();
        const fs::path tree = base.value().path() / "tree";
        fs::create_directories(c.empty ? tree : tree / "inner");
        if (!c.empty) {
            ASSERT_TRUE(platform::write_file(tree / "inner" / "file", "x"));
        }
        busy_openings = c.busy;
        platform::Status removed = platform::ok_status();
        {
            const test_support::InjectedCalls injected(platform::detail::posix_calls(),
                                                       [](auto& calls) { calls.openat = busy_openat; });
            removed = platform::remove_tree(tree, c.patience);
        }
        busy_openings = 0;
        EXPECT_EQ(removed.ok(), c.removed) << c.label << ": " << (removed ? "" : removed.error().diagnostic());
        EXPECT_EQ(platform::path_exists(tree), !c.removed) << c.label;
        if (!removed) {
            EXPECT_EQ(removed.error().os_code(), EMFILE) << c.label;
            EXPECT_EQ(removed.error().path(), tree) << c.label;
        }
    }
}

// Another remover (the process ending at once, the tool itself) takes a
// folder away just before removal opens it: what is gone is no error.

TEST(RemoveTreePosix, AFolderRemovedMeanwhileIsNoError) {
    for (const char* which : {"tree", "tree/inner"}) {
        auto base = platform::TempDir::create();
        ASSERT_TRUE(base) << base.error().diagnostic();
        const fs::path tree = base.value().path() / "tree";
        fs::create_directories(tree / "inner" / "deeper");
        const fs::path vanishing = base.value().path() / which;
        platform::Status removed = platform::ok_status();
        {
            const test_support::FakeOpenat fake([&](std::string_view name) -> std::optional<int> {
                if (fs::path(name).filename() == vanishing.filename()) {
                    std::error_code ec;
                    fs::remove_all(vanishing, ec);
                }
                return std::nullopt;
            });
            removed = platform::remove_tree(tree, std::chrono::milliseconds(0));
        }
        EXPECT_TRUE(removed.ok()) << which << ": " << (removed ? "" : removed.error().diagnostic());
        EXPECT_FALSE(platform::path_exists(tree)) << which;
    }
}

// A name in the tree for a file outside it (a hard link) goes; the file, read
// only and without rights for anyone, keeps its mode and bytes: removal
// changes the rights of folders it opens, never those of a file.
TEST(RemoveTreePosix, AHardLinkToAFileOutsideLeavesThatFileAsItWas) {
    auto base = platform::TempDir::create();
    ASSERT_TRUE(base) << base.error().diagnostic();
    const fs::path outside = base.value().path() / "keep";
    const fs::path tree = base.value().path() / "tree";
    fs::create_directories(tree / "sub");
    ASSERT_TRUE(platform::write_file(outside, "kept"));
    for (const mode_t mode : {0444, 0}) {
        ASSERT_EQ(::chmod(outside.c_str(), mode), 0);
        ASSERT_EQ(::link(outside.c_str(), (tree / "sub" / "hard").c_str()), 0);
        const platform::Status removed = platform::remove_tree(tree);
        EXPECT_TRUE(removed.ok()) << removed.error().diagnostic();
        EXPECT_FALSE(platform::path_exists(tree));
        struct stat st {};
        ASSERT_EQ(::stat(outside.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(st.st_nlink, 1u);
        fs::create_directories(tree / "sub");
    }
    ::chmod(outside.c_str(), 0600);
    EXPECT_EQ(platform::read_file(outside).value(), "kept");
}

// A chain of `depth` folders below `root`, made one level at a time so that
// no path grows long; the innermost holds a file.
std::string make_chain(const fs::path& root, int depth) {
    if (::mkdir(root.c_str(), 0777) != 0) return "cannot make " + root.string();
    int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < depth && dir >= 0; ++level) {
        const int inner = ::mkdirat(dir, "d", 0777) == 0 ? ::openat(dir, "d", O_RDONLY | O_DIRECTORY) : -1;
        ::close(dir);
        dir = inner;
    }
    if (dir < 0) return "cannot make the chain below " + root.string();
    const int file = ::openat(dir, "file", O_WRONLY | O_CREAT, 0666);
    ::close(dir);
    if (file < 0) return "cannot make the innermost file";
    ::close(file);
    return "";
}

struct DeepCase {
    const char* label;
    int depth;
    int threads;  // each removing a chain of its own at the same time
};

void PrintTo(const DeepCase& c, std::ostream* os) { *os << c.label; }

class RemoveDeepTree : public testing::TestWithParam<DeepCase> {};

// With the usual soft limit of 1024 open files, a removal that kept a folder
// open per level could remove none of these.
TEST_P(RemoveDeepTree, IsRemovedUnderALimitOfOpenFiles) {
    const DeepCase& c = GetParam();
    auto base = platform::TempDir::create();
    ASSERT_TRUE(base) << base.error().diagnostic();
    EXPECT_EQ(in_child([&]() -> std::string {
                  const rlimit limit{1024, 1024};
                  if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return "cannot lower the limit";
                  std::vector<fs::path> roots;
                  for (int i = 0; i < c.threads; ++i) {
                      roots.push_back(base.value().path() / ("tree" + std::to_string(i)));
                      if (std::string made = make_chain(roots.back(), c.depth); !made.empty()) return made;
                  }
                  std::vector<platform::Status> removed(roots.size(), platform::ok_status());
                  std::vector<std::thread> threads;
                  for (std::size_t i = 0; i < roots.size(); ++i)
                      threads.emplace_back([&, i] { removed[i] = platform::remove_tree(roots[i]); });
                  for (auto& t : threads) t.join();
                  std::string failures;
                  for (std::size_t i = 0; i < roots.size(); ++i) {
                      if (!removed[i]) failures += removed[i].error().diagnostic() + "\n";
                      if (platform::path_exists(roots[i])) failures += roots[i].string() + " is still there\n";
                  }
                  return failures;
              }),
              "");
}

INSTANTIATE_TEST_SUITE_P(Trees, RemoveDeepTree,
                         testing::Values(DeepCase{"deeper_than_the_limit", 1100, 1},
                                         DeepCase{"nine_at_once", 500, 9}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
