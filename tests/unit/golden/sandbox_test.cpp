#include <gtest/gtest.h>

#include <csignal>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "golden/sandbox.hpp"
#include "golden/tool_path.hpp"
#include "platform/fs/files.hpp"
#include "support/env_scope.hpp"
#include "support/failure_of.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::failure_of;
using test_support::ScopedEnv;

TEST(SettingsText, IsTheOneLineJsonNamingTheTool) {
    const struct {
        fs::path tool;
        std::string expected;
    } cases[] = {
        {"/pkg/target/debug/drel.exe",
         R"({"env":{"DREL":"/pkg/target/debug/drel.exe","LIVE":"/pkg/target/debug/drel.exe live"},"hooks":{}})"},
        {"C:\\pkg\\target\\debug\\drel.exe",
         R"({"env":{"DREL":"C:/pkg/target/debug/drel.exe","LIVE":"C:/pkg/target/debug/drel.exe live"},"hooks":{}})"},
        // Characters that would break the JSON are escaped.
        {"/p\"q/\x01.exe", R"({"env":{"DREL":"/p\"q/\u0001.exe","LIVE":"/p\"q/\u0001.exe live"},"hooks":{}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(golden::settings_text(c.tool), c.expected);
}

std::vector<fs::path> entries_below(const fs::path& root) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) out.push_back(fs::relative(e.path(), root));
    std::sort(out.begin(), out.end());
    return out;
}

TEST(SandboxHome, HoldsOnlyTheSettingsFileNamingTheDefaultTool) {
    const ScopedEnv tool("DREL_BINARY", "/opt/other/drel");
    const golden::SandboxHome home = golden::make_sandbox_home();
    EXPECT_EQ(home.path().filename().string().substr(0, 4), ".tmp");
    EXPECT_EQ(entries_below(home.path()), (std::vector<fs::path>{".claude", ".claude/settings.json"}));
    EXPECT_EQ(platform::read_file(home.path() / ".claude" / "settings.json").value(),
              golden::settings_text(golden::default_tool_path()));
}

TEST(SandboxHome, EachCallGivesANewFolderAndTheDropDeletesIt) {
    fs::path first_path;
    {
        const golden::SandboxHome first = golden::make_sandbox_home();
        const golden::SandboxHome second = golden::make_sandbox_home();
        first_path = first.path();
        EXPECT_NE(first.path(), second.path());
        fs::create_directories(first.path() / ".vusk" / "qorm" / "x");
        ASSERT_TRUE(platform::write_file(first.path() / ".vusk" / "qorm" / "x" / "ready", "").ok());
    }
    EXPECT_FALSE(fs::exists(first_path));
}

TEST(SandboxHome, IsMadeInBazelsTestFolderWhenThereIsOne) {
    const platform::TempDir bazel_tmp = test_support::scratch_dir();
    const fs::path system_tmp = platform::system_temp_dir().value();
    const struct {
        const char* name;
        std::optional<platform::NativeString> test_tmpdir;
        fs::path parent;
    } cases[] = {
        {"set", bazel_tmp.path().native(), bazel_tmp.path()},
        {"empty", platform::NativeString{}, system_tmp},
        {"unset", std::nullopt, system_tmp},
    };
    for (const auto& c : cases) {
        const auto env = ScopedEnv::native("TEST_TMPDIR", c.test_tmpdir);
        const golden::SandboxHome home = golden::make_sandbox_home();
        EXPECT_TRUE(fs::equivalent(home.path().parent_path(), c.parent)) << c.name << ": " << home.path();
    }
}

TEST(SandboxHome, FailingTestLeavesNoFolderBehind) {
    fs::path seen;
    const auto message = failure_of([&] {
        const golden::SandboxHome home = golden::make_sandbox_home();
        seen = home.path();
        harness::fail("check failed");
    });
    EXPECT_EQ(message, std::optional<std::string>("check failed"));
    EXPECT_FALSE(seen.empty());
    EXPECT_FALSE(fs::exists(seen));
}

#ifndef _WIN32
// Files may not grow at all while it lives, so writing the settings file fails.
class NoFileGrowth {
public:
    NoFileGrowth() {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);  // a write error, not a signal
        rlimit none = saved_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoFileGrowth() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    NoFileGrowth(const NoFileGrowth&) = delete;
    NoFileGrowth& operator=(const NoFileGrowth&) = delete;

private:
    rlimit saved_{};
    void (*previous_handler_)(int) = nullptr;
};

TEST(SandboxHome, SettingsThatCannotBeWrittenFailTheTestAndLeaveNoFolder) {
    const platform::TempDir base = test_support::scratch_dir();
    std::optional<std::string> message;
    {
        const auto tmpdir = ScopedEnv::native("TMPDIR", base.path().native());
        NoFileGrowth limit;
        message = failure_of([] { golden::make_sandbox_home(); });
    }
    ASSERT_TRUE(message);
    // The standard message for an unexpected error, then the write's error with its path.
    EXPECT_EQ(message->rfind("unexpected error: Error { kind: other, code: " + std::to_string(EFBIG), 0), 0u)
        << *message;
    EXPECT_NE(message->find("/.claude/settings.json\""), std::string::npos) << *message;
    EXPECT_TRUE(fs::is_empty(base.path()));
}
#endif

}  // namespace
