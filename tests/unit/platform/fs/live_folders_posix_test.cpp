// The folders removed when the process must end at once: those listed then,
// and no other. A process that ends so is made with fork.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "platform/fs/files.hpp"
#include "platform/fs/live_folders.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

TEST(LiveFolders, AnEndAtOnceRemovesWhatIsListedThenAndNothingElse) {
    const platform::TempDir dir = test_support::scratch_dir();
    const fs::path held = dir.path() / "held", dropped = dir.path() / "dropped";
    const fs::path moved = dir.path() / "moved", someone_elses = dir.path() / "someone_elses";
    auto held_listed = platform::LiveFolder::create(held);
    ASSERT_TRUE(held_listed) << held_listed.error().diagnostic();
    ASSERT_TRUE(platform::write_file(held / "file", "x").ok());
    // Unlisted when dropped; removing it is its owner's business.
    ASSERT_TRUE(platform::LiveFolder::create(dropped));
    // Listed still after a move, once.
    std::optional<platform::LiveFolder> moved_to;
    {
        auto listed = platform::LiveFolder::create(moved);
        ASSERT_TRUE(listed);
        moved_to.emplace(std::move(listed).value());
    }
    // A folder that was there already is refused and never listed.
    ASSERT_TRUE(platform::create_dir_exclusive(someone_elses).ok());
    const auto refused = platform::LiveFolder::create(someone_elses);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), platform::ErrorKind::already_exists);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        platform::remove_live_folders();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_FALSE(fs::exists(held));
    EXPECT_FALSE(fs::exists(moved));
    EXPECT_TRUE(fs::exists(dropped));
    EXPECT_TRUE(fs::exists(someone_elses));
}

}  // namespace
