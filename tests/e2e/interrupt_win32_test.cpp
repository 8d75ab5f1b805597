// Ctrl-Break and Ctrl-C to the Windows suite, sent with GenerateConsoleCtrlEvent
// by a small parent program (win32_child.exe) that has a console of its own,
// while the fake drel sleeps and leaves a sleeping process behind: afterwards
// no sandbox home is left and every process of the run has ended.

#include <gtest/gtest.h>

#include <string>

#include "platform/base/windows.hpp"
#include "platform/process/process.hpp"
#include "platform/text/text.hpp"
#include "suite_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using namespace suite_fixture;

const fs::path parent_program = fs::absolute(WIN32_CHILD_PROGRAM);

// Whether the process has ended, or ends within a few seconds.
bool ends(DWORD pid) {
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return true;  // no such process any more
    const bool ended = ::WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

struct ConsoleEvent {
    const char* label;
    const char* event;  // as win32_child takes it
    const char* name;   // as the suite reports it
};

void PrintTo(const ConsoleEvent& c, std::ostream* os) { *os << c.label; }

class ConsoleInterrupt : public testing::TestWithParam<ConsoleEvent> {};

TEST_P(ConsoleInterrupt, LeavesNoHomeAndNoProcessAndExitsWithControlCExit) {
    const ConsoleEvent& c = GetParam();
    const std::string keys = "\tsleep=60000\tlinger=60000\n";
    // Three tests whose tool runs sleep, and two that would start if a thread were free.
    const PreparedRun prepared = prepare_run(
        {.rules = "list" + keys + "setup testid" + keys + "stop --all" + keys,
         .args = {"--exact", "--test-threads", "3", "golden_list_empty", "golden_setup", "golden_stop_all",
                  "golden_stop_nonexistent", "golden_unknown_cmd"}});
    const fs::path scratch = prepared.scratch.path();

    platform::Command parent(parent_program);
    parent.arg("console-interrupt").arg(c.event).arg(platform::path_to_utf8(scratch / "lingerers")).arg("3");
    parent.arg(platform::path_to_utf8(fs::absolute(suite_program)));
    for (const auto& a : prepared.command.args) parent.arg(a);
    parent.env_overrides = prepared.command.env_overrides;
    auto result = platform::run_command(parent);
    ASSERT_TRUE(result.ok()) << result.error().diagnostic();
    SuiteRun run;
    run.out = result.value().stdout_bytes.text();
    run.err = result.value().stderr_bytes.text();
    collect(scratch, run);

    // Wine (8.0 here) generates Ctrl-C but not Ctrl-Break: ERROR_INVALID_HANDLE.
    if (run.out.find("no event sent: 6\n") != std::string::npos) GTEST_SKIP() << "this system cannot send " << c.name;
    ASSERT_EQ(result.value().status.code, 0u) << run.out << run.err;
    // The suite's own report, then the parent's line with its exit code.
    EXPECT_EQ(run.out, "\nrunning 5 tests\nexit=c000013a\n");
    EXPECT_EQ(run.err, std::string("\ntest run interrupted by ") + c.name +
                           ": running tests stopped, no further test started\n");
    EXPECT_EQ(run.calls.size(), 3u);
    EXPECT_EQ(run.left_in_temp, std::vector<std::string>{});
    for (const auto& call : run.calls) EXPECT_TRUE(ends(std::stoul(call.at("pid")))) << call.at("args");
    for (const auto& e : fs::directory_iterator(scratch / "lingerers"))
        EXPECT_TRUE(ends(std::stoul(e.path().filename().string()))) << "lingering process " << e.path();
}

INSTANTIATE_TEST_SUITE_P(Events, ConsoleInterrupt,
                         testing::Values(ConsoleEvent{"ctrl_break", "break", "Ctrl-Break"},
                                         ConsoleEvent{"ctrl_c", "c", "Ctrl-C"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
