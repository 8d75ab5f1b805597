/*
 * Checks temporary folders owned by a TempDir, from the random name through creation to deletion
 * at the end of the owner's scope. The clash and failure tests pass create_in their own name
 * source, a lambda that counts its calls, so retries happen on demand rather than by luck. Outside
 * Windows, two more tests cover the check that a folder can be made in a given place, and how
 * TMPDIR decides the system temporary folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <string_view>

#include "platform/fs/files.hpp"
#include "platform/fs/temp_dir.hpp"
#include "support/env_scope.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using platform::TempDir;
// A base folder of the test's own, so that forced clashes touch nothing else.
using test_support::scratch_dir;


TEST(TempDir, NameIsDotTmpAndSixLettersOrDigits) {
    for (int i = 0; i < 200; ++i) {
        const std::string name = platform::random_temp_name();
        ASSERT_EQ(name.size(), 10u);
        EXPECT_EQ(name.substr(0, 4), ".tmp");
        // The cast matters because std::isalnum is undefined for a negative char.
        for (char c : name.substr(4)) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << name;
    }
}

TEST(TempDir, CreatesAnEmptyFolderUnderTheSystemTemporaryFolder) {
    auto dir = TempDir::create();
    ASSERT_TRUE(dir.ok()) << dir.error().diagnostic();
    const fs::path path = dir.value().path();
    EXPECT_TRUE(path.is_absolute());
    // Path equality compares the elements as written, so a trailing separator in system_temp_dir()
    // would fail here.
    EXPECT_EQ(path.parent_path(), platform::system_temp_dir().value());
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::is_empty(path));
}

TEST(TempDir, AClashDrawsANewName) {
    TempDir base = scratch_dir();
    fs::create_directory(base.path() / ".tmpTAKEN");
    std::vector<std::string> names = {".tmpTAKEN", ".tmpFREE1"};
    std::size_t next = 0;
    // The first draw hits the existing folder and the second is free, so next ends at 2. A third
    // draw would make at() throw.
    auto dir = TempDir::create_in(base.path(), [&] { return names.at(next++); });
    ASSERT_TRUE(dir.ok()) << dir.error().diagnostic();
    EXPECT_EQ(dir.value().path(), base.path() / ".tmpFREE1");
    EXPECT_EQ(next, 2u);
}

TEST(TempDir, GivesUpAfterTheLastAttemptWithTheBaseFolder) {
    TempDir base = scratch_dir();
    fs::create_directory(base.path() / ".tmpTAKEN");
    int calls = 0;
    // Each draw returns the same taken name, so only the limit on attempts ends the loop.
    auto dir = TempDir::create_in(base.path(), [&] {
        ++calls;
        return std::string(".tmpTAKEN");
    });
    ASSERT_FALSE(dir.ok());
    EXPECT_EQ(calls, platform::temp_dir_attempts);
    EXPECT_EQ(dir.error().kind(), platform::ErrorKind::already_exists);
    EXPECT_EQ(dir.error().message(), "too many temporary files exist");
    // After the last attempt the error names the base folder, not the name that clashed.
    EXPECT_EQ(dir.error().path(), base.path());
}

TEST(TempDir, OtherErrorsEndTheAttemptsAndNameTheFolder) {
    TempDir base = scratch_dir();
    int calls = 0;
    // The parent does not exist, so a new name could not help: one draw, and the error carries the
    // full path that was tried.
    auto dir = TempDir::create_in(base.path() / "missing", [&] {
        ++calls;
        return std::string(".tmpX");
    });
    ASSERT_FALSE(dir.ok());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dir.error().kind(), platform::ErrorKind::not_found);
    EXPECT_EQ(dir.error().path(), base.path() / "missing" / ".tmpX");
}

TEST(TempDir, DropDeletesEverythingBelowAndIgnoresWhatIsAlreadyGone) {
    fs::path kept;
    {
        TempDir dir = scratch_dir();
        kept = dir.path();
        fs::create_directories(kept / "a" / "b");
        // The unnamed stream closes at the end of the statement, so no handle is open when dir is
        // dropped.
        std::ofstream(kept / "a" / "b" / "file") << "data";
        std::ofstream(kept / "top") << "data";
    }
    EXPECT_FALSE(fs::exists(kept));

    TempDir gone = scratch_dir();
    fs::remove_all(gone.path());  // someone else removed it first: the drop stays quiet
}

TEST(TempDir, MovedFromOwnerDeletesNothing) {
    TempDir first = scratch_dir();
    const fs::path path = first.path();
    // Ownership passes from first to second to third. The folder outlives both moves and goes when
    // third leaves its block, while first and second are still in scope.
    TempDir second = std::move(first);
    { TempDir third = std::move(second); EXPECT_TRUE(fs::exists(path)); }
    EXPECT_FALSE(fs::exists(path));
}

TEST(TempDir, NamesDoNotRepeatAcrossThreads) {
    // One set per thread, sized before the threads start, so they need no lock and the references
    // stay valid.
    std::vector<std::set<std::string>> seen(4);
    std::vector<std::thread> threads;
    for (auto& s : seen)
        threads.emplace_back([&s] { for (int i = 0; i < 50; ++i) s.insert(platform::random_temp_name()); });
    for (auto& t : threads) t.join();
    std::set<std::string> all;
    for (const auto& s : seen) all.insert(s.begin(), s.end());
    // 4 threads times 50 names: a repeat within a thread or between two would leave fewer than
    // 200.
    EXPECT_EQ(all.size(), 200u);
}

#ifndef _WIN32
// The start-up check of the temporary folder: a folder that can hold the
// homes passes and keeps nothing of the check; one that cannot gives the
// error a home would meet.
TEST(CheckCanMakeIn, PassesLeavingNothingOrGivesTheErrorAHomeWouldMeet) {
    const TempDir scratch = scratch_dir();
    const platform::Status usable = platform::check_can_make_in(scratch.path());
    ASSERT_TRUE(usable) << usable.error().diagnostic();
    EXPECT_TRUE(fs::is_empty(scratch.path()));

    const fs::path missing = scratch.path() / "missing";
    const platform::Status refused = platform::check_can_make_in(missing);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), platform::ErrorKind::not_found) << refused.error().diagnostic();
    // A real creation in the same place must fail with the same kind of error as the check.
    EXPECT_EQ(refused.error().kind(), TempDir::create_in(missing).error().kind());
}

TEST(SystemTempDir, FollowsTmpdirAndMakesItAbsolute) {
    // An empty TMPDIR counts as absent: both give /tmp and no variable to name. A relative value
    // is joined to the current folder.
    const struct {
        std::optional<std::string_view> tmpdir;
        fs::path expected;
        std::optional<std::string> variable;  // the one a note names
    } cases[] = {
        {"relative-tmp", fs::current_path() / "relative-tmp", "TMPDIR"},
        {"", "/tmp", std::nullopt},
        {std::nullopt, "/tmp", std::nullopt},
    };
    for (const auto& c : cases) {
        const test_support::ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        EXPECT_EQ(platform::system_temp_dir().value(), c.expected) << c.tmpdir.value_or("(absent)");
        EXPECT_EQ(platform::system_temp_dir_variable(), c.variable) << c.tmpdir.value_or("(absent)");
    }
}
#endif

}  // namespace
