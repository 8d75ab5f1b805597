// Sandbox homes being made while the process ends at once (a second
// interrupt): the final removal must leave none of them, wherever each
// thread was in making its home. Each trial runs in a child process, which
// ends right after the removal as the suite does. And a home that cannot be
// removed is named.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "golden/sandbox.hpp"
#include "harness/run/test_context.hpp"
#include "platform/fs/live_folders.hpp"
#include "platform/fs/remove_tree.hpp"
#include "support/env_scope.hpp"
#include "support/fake_host.hpp"
#include "support/fake_openat.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

// Nine threads make and drop homes under `base` until the process ends; the
// removal comes `after` they began.
[[noreturn]] void make_homes_and_end_at_once(std::chrono::microseconds after) {
    std::atomic<bool> started{false};
    std::vector<std::thread> makers;
    for (int i = 0; i < 9; ++i)
        makers.emplace_back([&] {
            for (;;) {
                try {
                    const golden::SandboxHome home = golden::make_sandbox_home();
                    started = true;
                } catch (...) {
                    // A home removed under it: the process is ending anyway.
                }
            }
        });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(after);
    platform::remove_live_folders();
    ::_exit(0);
}

TEST(SandboxHomeEndingAtOnce, LeavesNoHomeBehind) {
    const platform::TempDir base = test_support::scratch_dir();
    const auto tmpdir = test_support::ScopedEnv::native("TMPDIR", base.path().native());
    const auto bazel_tmp = test_support::ScopedEnv::native("TEST_TMPDIR", std::nullopt);
    // The moment a home is made but not yet known is short: many trials, at
    // moments spread over the first milliseconds.
    for (int trial = 0; trial < 40; ++trial) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) make_homes_and_end_at_once(std::chrono::microseconds(100 * trial));
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "trial " << trial;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(base.path())) left.push_back(entry.path().filename().string());
        ASSERT_EQ(left, std::vector<std::string>{}) << "trial " << trial;
    }
}

// A home whose removal fails is named on standard error: in the note of the
// test that had it, or, outside a test, in a note of its own.
TEST(SandboxHome, AHomeThatCannotBeRemovedIsNamed) {
    const platform::TempDir base = test_support::scratch_dir();
    const auto tmpdir = test_support::ScopedEnv::native("TMPDIR", base.path().native());
    const auto bazel_tmp = test_support::ScopedEnv::native("TEST_TMPDIR", std::nullopt);
    for (const bool in_test : {true, false}) {
        harness_test::FakeHost host;
        harness::TestContext context;
        context.name = "golden_sample";
        context.host = &host;
        std::optional<harness::TestScope> scope;
        if (in_test) scope.emplace(context);
        fs::path path;
        testing::internal::CaptureStderr();
        {
            // Removal opens folders through the table; making a home does not.
            const test_support::FakeOpenat fake([](std::string_view) { return std::optional<int>(EIO); });
            const golden::SandboxHome home = golden::make_sandbox_home();
            path = home.path();
        }
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string named = "\"" + path.string() + "\" could not be removed: ";
        if (in_test) {
            EXPECT_TRUE(host.err().starts_with("note: test golden_sample left its sandbox home behind: " + named))
                << host.err();
            EXPECT_EQ(err, "");
        } else {
            EXPECT_TRUE(err.starts_with("note: the sandbox home " + named)) << err;
        }
        EXPECT_TRUE(fs::exists(path)) << in_test;
        EXPECT_TRUE(platform::remove_tree(path).ok());
    }
}

}  // namespace
