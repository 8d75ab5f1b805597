// The suite's process out of its tools' reach: a tool runs as the suite's
// user, and with the suite's process open it could start a child in the
// suite's name (in no job), copy the job's handle out or end the suite.
// The child win32_child.exe tries each right and says what it got.

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <thread>

#include "platform/base/windows.hpp"
#include "platform/fs/files.hpp"
#include "platform/fs/temp_dir.hpp"
#include "platform/process/process.hpp"
#include "platform/system/system.hpp"
#include "platform/text/text.hpp"
#include "support/scratch.hpp"
#include "support/text.hpp"

namespace {

namespace fs = std::filesystem;
using platform::Command;

const fs::path child = fs::absolute(WIN32_CHILD_PROGRAM);
const fs::path suite = fs::absolute(GOLDEN_SUITE_PROGRAM);

// Whether this is Wine, whose ntdll says its version.
bool under_wine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The child's lines "RIGHT opened" or "RIGHT refused", checked: it may still
// wait for the process (so it could open it at all), and nothing more.
void expect_out_of_reach(const std::string& lines) {
    std::map<std::string, std::string> seen;
    for (const std::string& line : test_support::pieces(lines, '\n'))
        if (const auto blank = line.find(' '); blank != std::string::npos)
            seen[line.substr(0, blank)] = line.substr(blank + 1);
    EXPECT_EQ(seen["SYNCHRONIZE"], "opened") << lines;
    EXPECT_EQ(seen["THREAD_SYNCHRONIZE"], "opened") << lines;
    EXPECT_NE(seen["threads"], "0") << lines;
    for (const char* right :
         {"PROCESS_CREATE_PROCESS", "PROCESS_DUP_HANDLE", "PROCESS_TERMINATE", "PROCESS_CREATE_THREAD",
          "PROCESS_VM_WRITE", "PROCESS_VM_OPERATION", "PROCESS_SET_INFORMATION", "PROCESS_SUSPEND_RESUME",
          "THREAD_TERMINATE", "THREAD_SUSPEND_RESUME", "THREAD_SET_CONTEXT", "THREAD_SET_INFORMATION"})
        EXPECT_EQ(seen[right], "refused") << right;
    // Windows takes an OWNER RIGHTS entry in place of the owner's own right
    // to change the rules, and gives no right to change the owner; Wine
    // (8.0) grants the owner both whatever the rules say, so there a tool
    // could rewrite them first.
    if (!under_wine()) {
        EXPECT_EQ(seen["WRITE_DAC"], "refused");
        EXPECT_EQ(seen["WRITE_OWNER"], "refused");
        EXPECT_EQ(seen["THREAD_WRITE_DAC"], "refused");
    }
}

// This test's own process stands for the suite: its threads too, those
// running when it was guarded and one started after.
TEST(Win32GuardOwnProcess, AChildCannotOpenItsGuardedParentToReachOutOfItsJob) {
    ASSERT_TRUE(platform::guard_own_process()) << "could not guard";
    std::promise<void> done;
    std::thread later([ended = done.get_future()] { ended.wait(); });
    auto result = platform::run_command(Command(child).arg("reach").arg(std::to_string(::GetCurrentProcessId())));
    done.set_value();
    later.join();
    ASSERT_TRUE(result.ok()) << result.error().diagnostic();
    expect_out_of_reach(result.value().stdout_bytes.text());
}

// The suite guards itself before its first tool starts: its tool here is
// the child, which tries the suite whatever its arguments.
TEST(Win32GuardOwnProcess, TheSuitesToolsCannotOpenTheSuite) {
    const platform::TempDir dir = test_support::scratch_dir();
    const fs::path report = dir.path() / "reach.txt";
    Command run(suite);
    run.arg("--exact").arg("golden_setup");
    run.env("DREL_BINARY", child).env("GOLDEN_WIN32_CHILD_REACH_PARENT", report).env_text("GOLDEN_ARTIFACTS", "");
    auto result = platform::run_command(run);
    ASSERT_TRUE(result.ok()) << result.error().diagnostic();
    auto lines = platform::read_file(report);
    ASSERT_TRUE(lines) << "the tool did not run: " << result.value().stdout_bytes << result.value().stderr_bytes;
    expect_out_of_reach(lines.value());
}

}  // namespace
