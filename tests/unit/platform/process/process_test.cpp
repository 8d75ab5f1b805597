/*
 * Starts a helper program through platform::run_command and checks what comes back: output bytes,
 * exit status, environment, and the errors of runs that cannot start or overstay their time limit.
 * The helper's first argument picks what it does, and its output is the evidence compared. Tests
 * that expect success go through run, while those that expect an error call run_command themselves
 * and look at the result. The tests that rely on signals, bash or descriptors are left out on
 * Windows.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/fs/files.hpp"
#include "platform/fs/temp_dir.hpp"
#include "platform/process/process.hpp"
#include "platform/system/env.hpp"
#include "support/env_scope.hpp"

namespace {

using platform::Command;
using platform::RunResult;

const std::filesystem::path child = CHILD_PROGRAM;

// A failed run is recorded without ending the test, and an empty RunResult stands in for it. A
// test that expects empty output therefore still fails when the child never ran.
RunResult run(const Command& command) {
    auto result = platform::run_command(command);
    if (!result) ADD_FAILURE() << result.error().diagnostic();
    return result ? result.value() : RunResult{};
}

Command child_command(std::initializer_list<std::string> args) {
    Command c(child);
    for (const auto& a : args) c.arg(a);
    return c;
}

TEST(RunCommand, StandardInputIsEmptyAndClosed) {
    const RunResult r = run(child_command({"stdin"}));
    EXPECT_EQ(r.stdout_bytes, "0");
    EXPECT_EQ(platform::run_exit_code(r), 0);
}

TEST(RunCommand, InputGivenArrivesWholeAndThenEnds) {
    // More than a pipe holds: written while the output is drained.
    std::string input(3 << 20, 'x');
    // The step does not divide 4096, so the marks fall at a different offset in each 4096-byte
    // block and a lost or swapped block shows. The letters vary too: index 0 gets 'a', 4093 gets
    // 'l' (4093 % 26 = 11), 8186 gets 'w'.
    for (std::size_t i = 0; i < input.size(); i += 4093) input[i] = static_cast<char>('a' + i % 26);
    Command c = child_command({"cat"});
    c.input = input;
    const RunResult r = run(c);
    EXPECT_EQ(r.stdout_bytes.size(), input.size());
    // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of text.
    EXPECT_TRUE(r.stdout_bytes == input);
    // A child that reads none of it still ends its run.
    Command deaf = child_command({"exit", "4"});
    // Input is still unwritten when this child exits, since a pipe cannot hold 3 MiB. That must
    // count neither as a failed run nor hide the exit code.
    deaf.input = input;
    EXPECT_EQ(platform::run_exit_code(run(deaf)), 4);
}

TEST(RunCommand, ArgumentsArriveSeparatelyAndUnchanged) {
    const std::vector<std::string> args = {"", "two words", "tab\there", "quote\"s", "back\\slash\\",
                                           "'single'", "$HOME", "*", "caf\xC3\xA9"};
    Command c(child);
    c.arg("args");
    std::string expected;
    for (const auto& a : args) {
        c.arg(a);
        // The NUL is added as a char; a "\0" literal would append nothing. With one after each
        // argument, an empty argument shows as a lone NUL, and a split "two words" would show one
        // too many.
        expected += a + '\0';
    }
    EXPECT_EQ(run(c).stdout_bytes, expected);
}

// Reading one stream to its end before the other would hang here: the child blocks once the unread
// pipe is full.
TEST(RunCommand, MegabytesOnBothStreamsArriveWholeAndInOrder) {
    const int blocks = 1024;  // 4 MiB on each stream
    const RunResult r = run(child_command({"flood", std::to_string(blocks)}));
    // Sizes are asserted first because substr below throws when its start lies past the end.
    ASSERT_EQ(r.stdout_bytes.size(), blocks * 4096u);
    ASSERT_EQ(r.stderr_bytes.size(), blocks * 4096u);
    const std::string out = r.stdout_bytes.text();
    const std::string err = r.stderr_bytes.text();
    // Each 4096-byte block opens with its stream's letter, its number and a colon. Block 97 starts
    // at byte 397312, where the four characters "o97:" are expected.
    for (int i = 0; i < blocks; i += 97) {
        EXPECT_EQ(out.substr(i * 4096u, 2 + std::to_string(i).size()), "o" + std::to_string(i) + ":");
        EXPECT_EQ(err.substr(i * 4096u, 2 + std::to_string(i).size()), "e" + std::to_string(i) + ":");
    }
}

TEST(RunCommand, ExitCodes) {
    // 255 is the largest code that a POSIX wait status carries, which keeps only the low eight
    // bits.
    for (std::uint32_t code : {0u, 1u, 42u, 255u}) {
        const RunResult r = run(child_command({"exit", std::to_string(code)}));
        EXPECT_EQ(r.status.code, code);
        EXPECT_EQ(platform::run_exit_code(r), static_cast<std::int32_t>(code));
    }
}

// Code 0xFFFFFFFF and a missing code both read as -1, so only status.code tells them apart.
TEST(RunExitCode, ReadsTheCodeAsSignedAndMissingAsMinusOne) {
    const struct {
        std::optional<std::uint32_t> code;
        std::int32_t expected;
    } cases[] = {
        {0u, 0}, {0x7FFFFFFFu, 2147483647}, {0x80000000u, -2147483647 - 1}, {0xFFFFFFFFu, -1}, {std::nullopt, -1},
    };
    for (const auto& c : cases) {
        RunResult r;
        r.status.code = c.code;
        EXPECT_EQ(platform::run_exit_code(r), c.expected);
    }
}

struct StartFailure {
    const char* label;
    std::filesystem::path program;
    std::optional<platform::ErrorKind> kind;  // nothing: whichever the platform says
};

TEST(RunCommand, ProgramsThatCannotStartGiveAnError) {
    const StartFailure cases[] = {
        {"missing file", "/nonexistent/drel.exe", platform::ErrorKind::not_found},
        {"empty path", "", platform::ErrorKind::not_found},
        {"bare name not on the search path", "no-such-program-here", platform::ErrorKind::not_found},
        {"a folder", std::filesystem::temp_directory_path(), std::nullopt},
    };
    for (const auto& c : cases) {
        auto result = platform::run_command(Command(c.program));
        ASSERT_FALSE(result.ok()) << c.label;
        // A folder may fail with a different kind on each platform, so for it only the failure and
        // the presence of a system code are checked.
        if (c.kind) {
            EXPECT_EQ(result.error().kind(), *c.kind) << c.label << ": " << result.error().diagnostic();
        }
        EXPECT_TRUE(result.error().os_code().has_value()) << c.label;
    }
}

TEST(RunCommand, OverridesSitOnTopOfTheInheritedEnvironment) {
    const test_support::ScopedEnv inherited("GOLDEN_TEST_INHERITED", "from parent");
    const test_support::ScopedEnv replaced("GOLDEN_TEST_REPLACED", "old");
    Command c = child_command({"env", "GOLDEN_TEST_INHERITED", "GOLDEN_TEST_REPLACED", "GOLDEN_TEST_NEW"});
    c.env_text("GOLDEN_TEST_REPLACED", "new");
    c.env_text("GOLDEN_TEST_NEW", "first");
    // Setting a name twice keeps the later value and must not hand the child two entries.
    c.env_text("GOLDEN_TEST_NEW", "second");
    EXPECT_EQ(run(c).stdout_bytes,
              "GOLDEN_TEST_INHERITED=from parent\nGOLDEN_TEST_REPLACED=new\nGOLDEN_TEST_NEW=second\n");
    // The suite's own environment is untouched.
    EXPECT_EQ(platform::env_text("GOLDEN_TEST_REPLACED"), "old");
}

TEST(RunCommand, RemovedNamesReachTheChildNeitherInheritedNorOverridden) {
    const test_support::ScopedEnv inherited("GOLDEN_TEST_INHERITED", "from parent");
    Command c = child_command({"env", "GOLDEN_TEST_INHERITED", "GOLDEN_TEST_NEW", "GOLDEN_TEST_KEPT"});
    c.env_text("GOLDEN_TEST_NEW", "given");
    c.env_text("GOLDEN_TEST_KEPT", "kept");
    // Called after env_text, so unset has to drop an override already given as well as the
    // inherited value.
    c.unset("GOLDEN_TEST_INHERITED").unset("GOLDEN_TEST_NEW");
    EXPECT_EQ(run(c).stdout_bytes, "GOLDEN_TEST_INHERITED unset\nGOLDEN_TEST_NEW unset\nGOLDEN_TEST_KEPT=kept\n");
    EXPECT_EQ(platform::env_text("GOLDEN_TEST_INHERITED"), "from parent");
}

TEST(RunCommand, ATimeLimitThatPassesEndsTheRunWithATimedOutError) {
    Command c = child_command({"sleep", "60000"});
    c.time_limit = std::chrono::milliseconds(200);
    auto result = platform::run_command(c);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), platform::ErrorKind::timed_out) << result.error().diagnostic();
    EXPECT_NE(result.error().message().find("time limit of 200 ms"), std::string::npos) << result.error().message();
}

TEST(RunCommand, ARunWithinItsTimeLimitGivesItsResult) {
    Command c = child_command({"args", "within", "limit"});
    c.time_limit = std::chrono::seconds(60);
    const RunResult r = run(c);
    // The length is given because a string built from the bare literal would stop at its first
    // NUL: 6 + 1 + 5 + 1 = 13.
    EXPECT_EQ(r.stdout_bytes, std::string("within\0limit\0", 13));
    EXPECT_EQ(r.status.code, 0u);
}

// Without a time limit, the run lasts until the streams close, not merely until the child exits;
// otherwise "late" would be missing.
TEST(RunCommand, WaitsForADescendantThatHoldsTheStreams) {
    EXPECT_EQ(run(child_command({"background"})).stdout_bytes, "early\nlate\n");
}

#ifndef _WIN32
TEST(RunCommand, ChildEndedBySignalHasNoExitCode) {
    const RunResult r = run(child_command({"abort"}));
    EXPECT_FALSE(r.status.code.has_value());
    EXPECT_EQ(r.status.signal, SIGABRT);
    EXPECT_EQ(platform::run_exit_code(r), -1);
}

TEST(RunCommand, BareNameIsFoundOnTheSearchPath) {
    Command c("bash");
    // With no argument after the script, bash sets $0 to the name it was started under, so "bash"
    // shows the child got the bare name, not the path found. printf repeats its format for each
    // argument, hence "bash|ok|".
    c.arg("-c").arg("printf '%s|' \"$0\" ok; exit 7");
    const RunResult r = run(c);
    EXPECT_EQ(r.stdout_bytes, "bash|ok|");
    EXPECT_EQ(platform::run_exit_code(r), 7);
}

TEST(RunCommand, ALimitedRunDoesNotWaitForAProcessThatLeftTheChildsTree) {
    auto dir = platform::TempDir::create();
    ASSERT_TRUE(dir.ok());
    const std::string pid_file = (dir.value().path() / "pid").string();
    // The setsid'd sleep leaves the child's process group and holds its streams.
    Command c("bash");
    // A background job of a non-interactive bash leads no process group, so setsid does not fork
    // and $! is the sleep's own id. The second sleep keeps the child itself running past the
    // limit.
    c.arg("-c").arg("setsid sleep 60 & echo $! > '" + pid_file + "'; sleep 60");
    // Long enough for bash to have started the sleep, however loaded the machine.
    c.time_limit = std::chrono::seconds(3);
    auto result = platform::run_command(c);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), platform::ErrorKind::timed_out);
    auto pid_text = platform::read_file(pid_file);
    ASSERT_TRUE(pid_text.ok());
    const pid_t escaped = static_cast<pid_t>(std::stol(pid_text.value()));
    // Signal 0 delivers nothing and only tests that the process exists. The SIGKILL afterwards
    // keeps the sleep from outliving the test.
    EXPECT_EQ(::kill(escaped, 0), 0) << "it still ran, holding the streams, when the run gave up on them";
    ::kill(escaped, SIGKILL);
}

// Eight threads start 25 children each, so one is often started while another run's pipes are
// open. An inherited write end would also keep that other run from seeing its stream end.
TEST(RunCommand, ChildrenStartedAtOnceInheritNoOtherDescriptors) {
    std::vector<std::string> leaks(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < leaks.size(); ++t) {
        // Each thread appends only to its own string in a vector that never grows, so no lock is
        // needed, and the strings are read after the joins. t is copied because the loop goes on
        // changing it.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                auto r = platform::run_command(child_command({"fds"}));
                // A failed start lands in the same string, so it cannot pass for a run without
                // leaks.
                if (!r) leaks[t] += "start failed: " + r.error().diagnostic();
                else leaks[t] += r.value().stdout_bytes.text();
            }
        });
    }
    for (auto& th : threads) th.join();
    for (const auto& l : leaks) EXPECT_EQ(l, "");
}
#endif

}  // namespace
