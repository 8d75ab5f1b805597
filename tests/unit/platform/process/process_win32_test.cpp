// run_command on Windows: command-line quoting, the environment block, exit
// codes, the search for bare names and handle inheritance. Every child is the
// Windows helper win32_child.exe.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/win32_calls.hpp"
#include "platform/base/windows.hpp"
#include "platform/fs/files.hpp"
#include "platform/fs/temp_dir.hpp"
#include "platform/process/process.hpp"
#include "platform/text/text.hpp"
#include "support/injected_calls.hpp"
#include "support/scratch.hpp"
#include "support/text.hpp"

namespace {

namespace fs = std::filesystem;
using platform::Command;
using platform::RunResult;

// Made absolute at start, before any test changes the current folder.
const fs::path child = fs::absolute(WIN32_CHILD_PROGRAM);

RunResult run(const Command& command) {
    auto result = platform::run_command(command);
    if (!result) ADD_FAILURE() << result.error().diagnostic();
    return result ? result.value() : RunResult{};
}

using test_support::scratch_dir;

std::vector<std::string> split_nul(std::string_view out) { return test_support::pieces(out, '\0'); }

std::string show(const std::vector<std::string>& args) {
    std::string out;
    for (const auto& a : args) out += "[" + a + "]";
    return out;
}

TEST(Win32RunCommand, ArgumentsSurviveBothWindowsParsers) {
    const std::vector<std::vector<std::string>> cases = {
        {""},
        {"", "", ""},
        {"a", "", "b"},
        {"two words", "tab\there", " lead", "trail "},
        {"new\nline", "vertical\vtab"},
        {"\""},
        {"\"\""},
        {"a\"b", "\"quoted\"", "\"a b\""},
        {"\\"},
        {"\\\\"},
        {"a\\", "a\\\\", "a\\\\\\"},
        {"a b\\", "a b\\\\", "a b\\\\\\"},
        {"a\\\"b", "a\\\\\"b", "a\\\\\\\"b"},
        {"\\\"", "\\\\\"", "\"\\"},
        {"\\\\server\\share\\", "C:\\Program Files\\", "C:\\"},
        {"back\\slash in\\middle"},
        {"*", "?", "&|<>^%", "'single'"},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80"},
    };
    for (const auto& args : cases) {
        Command c(child);
        c.arg("args");
        for (const auto& a : args) c.arg(a);
        const std::string out = run(c).stdout_bytes.text();
        const auto sep = out.find('\xFF');
        ASSERT_NE(sep, std::string::npos) << show(args) << " gave " << out;
        EXPECT_EQ(show(split_nul(out.substr(0, sep))), show(args)) << "C runtime";
        EXPECT_EQ(show(split_nul(out.substr(sep + 1))), show(args)) << "command_line_args";
    }
}

std::vector<std::string> env_lines(std::string_view out) { return test_support::pieces(out, '\n'); }

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string name_of(const std::string& entry) { return entry.substr(0, entry.find('=', 1)); }

TEST(Win32RunCommand, OverridesReplaceByNameWhateverTheCaseAndKeepTheRest) {
    ::SetEnvironmentVariableW(L"Golden_Win32_Mixed", L"inherited");
    ::SetEnvironmentVariableW(L"GOLDEN_WIN32_KEPT", L"kept \u00e9");
    Command c(child);
    c.arg("env");
    c.env_text("GOLDEN_WIN32_MIXED", "override");
    c.env_text("golden_win32_new", "first");
    c.env_text("GOLDEN_WIN32_NEW", "second");
    const std::vector<std::string> got = env_lines(run(c).stdout_bytes.text());

    // What the child should see: our own environment with the overrides on top.
    std::vector<std::string> expected;
    wchar_t* block = ::GetEnvironmentStringsW();
    for (const wchar_t* p = block; *p; p += std::wcslen(p) + 1) {
        const std::string entry = platform::native_to_utf8_lossy(p);
        const std::string name = upper(name_of(entry));
        if (name != "GOLDEN_WIN32_MIXED" && name != "GOLDEN_WIN32_NEW") expected.push_back(entry);
    }
    ::FreeEnvironmentStringsW(block);
    expected.push_back("GOLDEN_WIN32_MIXED=override");
    expected.push_back("GOLDEN_WIN32_NEW=second");

    std::vector<std::string> got_sorted = got, expected_sorted = expected;
    std::sort(got_sorted.begin(), got_sorted.end());
    std::sort(expected_sorted.begin(), expected_sorted.end());
    EXPECT_EQ(got_sorted, expected_sorted);
    EXPECT_NE(std::find(got.begin(), got.end(), "GOLDEN_WIN32_KEPT=kept \xC3\xA9"), got.end());

    // The suite's own environment is untouched.
    wchar_t value[64] = {};
    ::GetEnvironmentVariableW(L"GOLDEN_WIN32_MIXED", value, 64);
    EXPECT_EQ(std::wstring(value), L"inherited");
    ::SetEnvironmentVariableW(L"Golden_Win32_Mixed", nullptr);
    ::SetEnvironmentVariableW(L"GOLDEN_WIN32_KEPT", nullptr);
}

TEST(Win32RunCommand, ExitCodesAreThe32BitCodeReadAsSigned) {
    const struct {
        const char* hex;
        std::uint32_t code;
        std::int32_t signed_code;
    } cases[] = {
        {"0", 0u, 0},
        {"7fffffff", 0x7FFFFFFFu, 2147483647},
        {"80000000", 0x80000000u, -2147483647 - 1},
        {"c0000005", 0xC0000005u, -1073741819},
        {"ffffffff", 0xFFFFFFFFu, -1},
    };
    for (const auto& c : cases) {
        const RunResult r = run(Command(child).arg("exit").arg(c.hex));
        EXPECT_EQ(r.status.code, c.code) << c.hex;
        EXPECT_EQ(platform::run_exit_code(r), c.signed_code) << c.hex;
    }
}

TEST(Win32RunCommand, ChildrenStartedAtOnceInheritOnlyTheirOwnPipeEnds) {
    EXPECT_EQ(run(Command(child).arg("handles")).stdout_bytes, "") << "a lone child";
    std::vector<std::string> leaks(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < leaks.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                auto r = platform::run_command(Command(child).arg("handles"));
                if (!r) leaks[t] += "start failed: " + r.error().diagnostic();
                else leaks[t] += r.value().stdout_bytes.text();
            }
        });
    }
    for (auto& th : threads) th.join();
    for (const auto& l : leaks) EXPECT_EQ(l, "");
}

// Restores the current folder when the test ends.
class CurrentFolder {
public:
    explicit CurrentFolder(const fs::path& to) : old_(fs::current_path()) { fs::current_path(to); }
    ~CurrentFolder() { fs::current_path(old_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    fs::path old_;
};

TEST(Win32RunCommand, BareNamesAreFoundOnTheChildsPathAndNeverInTheCurrentFolder) {
    const platform::TempDir dir = scratch_dir();
    for (const char* sub : {"cwd", "bin", "empty"}) fs::create_directory(dir.path() / sub);
    fs::copy_file(child, dir.path() / "cwd" / "golden-probe.exe");
    fs::copy_file(child, dir.path() / "bin" / "golden-probe.exe");
    const CurrentFolder in_cwd(dir.path() / "cwd");

    const std::string path_list =
        platform::path_to_utf8(dir.path() / "empty") + ";\"" + platform::path_to_utf8(dir.path() / "bin") + "\"";
    for (const char* name : {"golden-probe", "golden-probe.exe", "GOLDEN-PROBE.EXE"}) {
        const RunResult r = run(Command(name).arg("self").env_text("Path", path_list));
        // The file system ignores case; the path keeps the case of the name asked for.
        EXPECT_EQ(upper(r.stdout_bytes.text()), upper(platform::path_to_utf8(dir.path() / "bin" / "golden-probe.exe")))
            << name;
    }

    // Only in the current folder: not found.
    auto missing = platform::run_command(
        Command("golden-probe").arg("self").env_text("PATH", platform::path_to_utf8(dir.path() / "empty")));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind(), platform::ErrorKind::not_found) << missing.error().diagnostic();
    EXPECT_EQ(missing.error().path(), fs::path("golden-probe"));
}

TEST(Win32RunCommand, ProgramsThatCannotStartGiveAnOsError) {
    const platform::TempDir dir = scratch_dir();
    const struct {
        const char* label;
        fs::path program;
        platform::ErrorKind kind;
    } cases[] = {
        {"missing file", dir.path() / "missing.exe", platform::ErrorKind::not_found},
        {"missing folder", dir.path() / "missing" / "drel.exe", platform::ErrorKind::not_found},
        {"empty path", fs::path(), platform::ErrorKind::not_found},
    };
    for (const auto& c : cases) {
        auto result = platform::run_command(Command(c.program));
        ASSERT_FALSE(result.ok()) << c.label;
        EXPECT_EQ(result.error().kind(), c.kind) << c.label << ": " << result.error().diagnostic();
        EXPECT_TRUE(result.error().os_code().has_value()) << c.label;
        EXPECT_EQ(result.error().path(), c.program) << c.label;
    }
}

// The id a child wrote to `file`, of a process it started.
DWORD started_process(const fs::path& file) {
    auto text = platform::read_file(file);
    if (!text) {
        ADD_FAILURE() << "no process id: " << text.error().diagnostic();
        return 0;
    }
    return static_cast<DWORD>(std::stoul(text.value()));
}

TEST(Win32RunCommand, ATimeLimitEndsTheChildAndWhatItStarted) {
    const platform::TempDir dir = scratch_dir();
    Command c(child);
    c.arg("tree").arg(platform::path_to_utf8(dir.path() / "pid"));
    // Long enough for the child to have started its copy, however loaded the machine.
    c.time_limit = std::chrono::seconds(10);
    auto result = platform::run_command(c);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), platform::ErrorKind::timed_out) << result.error().diagnostic();
    const DWORD pid = started_process(dir.path() / "pid");
    ASSERT_NE(pid, 0u);
    // Already gone when the run is over, as its message says: no handle to
    // it can be had, or one that sees it ended.
    if (HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid)) {
        EXPECT_EQ(::WaitForSingleObject(process, 0), WAIT_OBJECT_0);
        ::CloseHandle(process);
    }
}

// The process a test's child started, which the injected ending spares.
fs::path spared_process_file;

// Ends every process of the job but the spared one, as a system would that
// could not end them all.
BOOL WINAPI end_all_but_one(HANDLE job, UINT exit_code) {
    const DWORD spared = started_process(spared_process_file);
    struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST list;
        ULONG_PTR more[31];
    } ids{};
    if (!::QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids, sizeof ids, nullptr)) return FALSE;
    for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i) {
        const auto pid = static_cast<DWORD>(ids.list.ProcessIdList[i]);
        if (pid == spared) continue;
        if (HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, pid)) {
            ::TerminateProcess(process, exit_code);
            ::CloseHandle(process);
        }
    }
    return TRUE;
}

// A run whose child is gone but one of whose processes lives on may not say
// that it stopped every process it started.
TEST(Win32RunCommand, AProcessThatOutlivesTheEndOfItsTreeIsReported) {
    const platform::TempDir dir = scratch_dir();
    spared_process_file = dir.path() / "pid";
    Command c(child);
    c.arg("tree").arg(platform::path_to_utf8(spared_process_file));
    // Long enough for the child to have started its copy, however loaded the machine.
    c.time_limit = std::chrono::seconds(10);
    auto result = [&] {
        const test_support::InjectedCalls injected(platform::detail::win32_calls(),
                                                   [](auto& calls) { calls.terminate_job = end_all_but_one; });
        return platform::run_command(c);
    }();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), platform::ErrorKind::other) << result.error().diagnostic();
    EXPECT_NE(result.error().diagnostic().find("could not be ended"), std::string::npos)
        << result.error().diagnostic();
    // The job ends it as the run lets go of it.
    if (HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, started_process(spared_process_file))) {
        EXPECT_EQ(::WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
        ::CloseHandle(process);
    }
}

TEST(Win32RunCommand, WhatARunLeavesRunningLivesOnAfterIt) {
    const platform::TempDir dir = scratch_dir();
    Command c(child);
    c.arg("leave").arg(platform::path_to_utf8(dir.path() / "pid"));
    EXPECT_EQ(run(c).status.code, 0u);
    const DWORD pid = started_process(dir.path() / "pid");
    HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    ASSERT_NE(process, nullptr) << ::GetLastError();
    EXPECT_EQ(::WaitForSingleObject(process, 500), static_cast<DWORD>(WAIT_TIMEOUT));
    ::TerminateProcess(process, 1);
    ::CloseHandle(process);
}

// A process that a run's child started and left running, also one in a
// process group of its own without a console or one with a console of its
// own, stays in the run's job: the run's owner ends it, and counts it (once:
// not with the console's host).
TEST(Win32ProcessOwner, EndsWhatARunLeftRunningAlsoInAGroupOfItsOwn) {
    for (const char* mode : {"leave", "detach", "console"}) {
        const platform::TempDir dir = scratch_dir();
        platform::ProcessOwner owner;
        Command c(child);
        c.arg(mode).arg(platform::path_to_utf8(dir.path() / "pid"));
        c.owner = &owner;
        EXPECT_EQ(run(c).status.code, 0u) << mode;
        HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, started_process(dir.path() / "pid"));
        ASSERT_NE(process, nullptr) << mode << ": " << ::GetLastError();
        EXPECT_EQ(::WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << mode << ": it did not outlive the run";

        const platform::EndedProcesses ended = owner.end_all();
        EXPECT_FALSE(ended.error) << mode << ": " << ended.error->diagnostic();
        EXPECT_EQ(ended.count, 1u) << mode;
        EXPECT_EQ(::WaitForSingleObject(process, 10000), WAIT_OBJECT_0) << mode << ": it outlived its owner";
        ::TerminateProcess(process, 1);
        ::CloseHandle(process);
    }
}

// Whether the child is in a job the moment CreateProcessW returns, before
// it could be put into one: a suite ended then must not leave it outside.
BOOL in_job_when_created = FALSE;

BOOL WINAPI create_and_look(LPCWSTR program, LPWSTR line, LPSECURITY_ATTRIBUTES process,
                            LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID env, LPCWSTR dir,
                            LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info) {
    const BOOL created = ::CreateProcessW(program, line, process, thread, inherit, flags, env, dir, startup, info);
    if (created && !::IsProcessInJob(info->hProcess, nullptr, &in_job_when_created)) in_job_when_created = FALSE;
    return created;
}

TEST(Win32RunCommand, AChildIsInItsJobFromTheMomentItExists) {
    BOOL self_in_job = FALSE;
    ASSERT_TRUE(::IsProcessInJob(::GetCurrentProcess(), nullptr, &self_in_job));
    // A child of a process in a job is in that one too from the start.
    if (self_in_job) GTEST_SKIP() << "this test runs in a job already: its children are born in it";
    in_job_when_created = FALSE;
    const test_support::InjectedCalls injected(platform::detail::win32_calls(),
                                               [](auto& calls) { calls.create_process = create_and_look; });
    EXPECT_EQ(run(Command(child).arg("exit").arg("0")).status.code, 0u);
    EXPECT_TRUE(in_job_when_created);
}

}  // namespace
