// The console as the suite leaves it: what init_console changes,
// restore_console and the end of the program put back. Wine gives a console
// only to a program started on a terminal, so CI runs these under script(1);
// without a console they skip, or fail when GOLDEN_REQUIRE_CONSOLE is set.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/base/windows.hpp"
#include "platform/system/console.hpp"
#include "platform/fs/temp_dir.hpp"
#include "platform/system/system.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

constexpr DWORD plain_mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;

class Win32Console : public ::testing::Test {
protected:
    void SetUp() override {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        out_ = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
        if (out_ == INVALID_HANDLE_VALUE || !::GetConsoleMode(out_, &saved_mode_)) {
            if (std::getenv("GOLDEN_REQUIRE_CONSOLE") != nullptr) FAIL() << "no console";
            GTEST_SKIP() << "no console here";
        }
        saved_code_page_ = ::GetConsoleOutputCP();
        ASSERT_TRUE(::SetConsoleMode(out_, plain_mode));
    }
    void TearDown() override {
        if (out_ == INVALID_HANDLE_VALUE) return;
        ::SetConsoleMode(out_, saved_mode_);
        ::SetConsoleOutputCP(saved_code_page_);
        ::CloseHandle(out_);
    }
    // Starts the suite with `args` on this console; false, with the error in GetLastError, when it cannot.
    bool start_suite(const wchar_t* args, PROCESS_INFORMATION& pi) const {
        std::wstring line = L"\"" + fs::absolute(GOLDEN_SUITE_PROGRAM).native() + L"\"" + args;
        STARTUPINFOW info{};
        info.cb = sizeof info;
        info.dwFlags = STARTF_USESTDHANDLES;
        info.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        info.hStdOutput = out_;
        info.hStdError = out_;
        return ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &info, &pi);
    }
    // Its exit code, once it has ended.
    static DWORD exit_code_of(PROCESS_INFORMATION& pi) {
        ::WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 1;
        ::GetExitCodeProcess(pi.hProcess, &code);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
        return code;
    }
    DWORD mode() const {
        DWORD m = 0;
        ::GetConsoleMode(out_, &m);
        return m;
    }

    HANDLE out_ = INVALID_HANDLE_VALUE;
    DWORD saved_mode_ = 0;
    UINT saved_code_page_ = 0;
};

// The input side is the tools' to change (they share the console): what
// they change there is put back too.
TEST_F(Win32Console, RestoreConsolePutsBackTheModesAndTheCodePagesOfBothSides) {
    const HANDLE std_out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE std_err = ::GetStdHandle(STD_ERROR_HANDLE);
    ::SetStdHandle(STD_OUTPUT_HANDLE, out_);
    ::SetStdHandle(STD_ERROR_HANDLE, out_);
    const UINT code_page = ::GetConsoleOutputCP();
    const UINT input_code_page = ::GetConsoleCP();
    const HANDLE in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD input_mode = 0;
    ASSERT_TRUE(::GetConsoleMode(in, &input_mode)) << ::GetLastError();

    platform::init_console();
    const DWORD changed = mode();
    // As a tool would.
    const UINT other_code_page = input_code_page == 850 ? 437 : 850;
    const bool input_changed = ::SetConsoleCP(other_code_page) && ::GetConsoleCP() == other_code_page;
    const bool input_mode_changed = ::SetConsoleMode(in, input_mode ^ ENABLE_ECHO_INPUT);
    platform::restore_console();
    const DWORD restored = mode();
    const UINT restored_code_page = ::GetConsoleOutputCP();
    DWORD restored_input_mode = 0;
    ::GetConsoleMode(in, &restored_input_mode);
    const UINT restored_input_code_page = ::GetConsoleCP();
    platform::restore_console();  // a second call changes nothing

    ::SetConsoleMode(in, input_mode);
    ::SetConsoleCP(input_code_page);
    ::CloseHandle(in);
    ::SetStdHandle(STD_OUTPUT_HANDLE, std_out);
    ::SetStdHandle(STD_ERROR_HANDLE, std_err);
    EXPECT_TRUE(changed & ENABLE_VIRTUAL_TERMINAL_PROCESSING) << std::hex << changed;
    EXPECT_EQ(restored, plain_mode) << std::hex << restored;
    EXPECT_EQ(mode(), plain_mode);
    EXPECT_EQ(restored_code_page, code_page);
    EXPECT_TRUE(input_changed && input_mode_changed) << "the input side could not be changed here";
    EXPECT_EQ(restored_input_code_page, input_code_page);
    EXPECT_EQ(restored_input_mode, input_mode) << std::hex << restored_input_mode;
}

TEST_F(Win32Console, TheSuiteLeavesTheConsoleAsItFoundIt) {
    const UINT code_page = ::GetConsoleOutputCP();
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(start_suite(L" --list", pi)) << ::GetLastError();
    EXPECT_EQ(exit_code_of(pi), 0u);
    EXPECT_EQ(mode(), plain_mode) << std::hex << mode();
    EXPECT_EQ(::GetConsoleOutputCP(), code_page);
}

BOOL WINAPI stay_on_ctrl_c(DWORD) { return TRUE; }

// TMP and TEMP name `folder` for the programs started meanwhile.
class TempFolder {
public:
    explicit TempFolder(const fs::path& folder) {
        for (int i = 0; i < 2; ++i) {
            wchar_t value[32768];
            const DWORD n = ::GetEnvironmentVariableW(names_[i], value, 32768);
            if (n > 0 && n < 32768) saved_[i] = std::wstring(value, n);
            ::SetEnvironmentVariableW(names_[i], folder.c_str());
        }
    }
    ~TempFolder() {
        for (int i = 0; i < 2; ++i) ::SetEnvironmentVariableW(names_[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

private:
    const wchar_t* names_[2] = {L"TMP", L"TEMP"};
    std::optional<std::wstring> saved_[2];
};

// Whole runs of the suite on this console: one that ends by itself (but for
// the two tests that start bash by name, which Wine cannot find) and one
// interrupted by Ctrl-C, which reaches every process on the console, this
// one too.
TEST_F(Win32Console, AWholeRunAndAnInterruptedOneLeaveTheConsoleAsFound) {
    struct Case {
        const char* label;
        const wchar_t* args;
        bool interrupt;
    };
    const Case cases[] = {
        {"whole run", L" --exact --skip golden_deliver --skip golden_deliver_no_target", false},
        {"interrupted run", L" --test-threads 1 --exact --skip golden_deliver --skip golden_deliver_no_target",
         true},
    };
    for (const Case& c : cases) {
        const UINT code_page = ::GetConsoleOutputCP();
        // The suite's temporary folder of its own: a folder made there (the
        // check of the folder at start, then the sandbox homes) is the sign
        // that the suite is under way.
        const platform::TempDir temp = test_support::scratch_dir();
        const HANDLE made = ::FindFirstChangeNotificationW(temp.path().c_str(), FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
        ASSERT_NE(made, INVALID_HANDLE_VALUE) << ::GetLastError();
        PROCESS_INFORMATION pi{};
        const bool started = [&] {
            const TempFolder in_temp(temp.path());
            return start_suite(c.args, pi);
        }();
        ASSERT_TRUE(started) << c.label << ": " << ::GetLastError();
        bool sent = false;
        if (c.interrupt) {
            ::SetConsoleCtrlHandler(stay_on_ctrl_c, TRUE);
            const HANDLE signs[] = {made, pi.hProcess};
            const DWORD first = ::WaitForMultipleObjects(2, signs, FALSE, INFINITE);
            EXPECT_EQ(first, WAIT_OBJECT_0) << c.label << ": the suite ended before it made a folder";
            sent = ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
        }
        ::FindCloseChangeNotification(made);
        const DWORD code = exit_code_of(pi);
        if (c.interrupt) {
            ::Sleep(100);  // the event reaches this process on a thread of its own
            ::SetConsoleCtrlHandler(stay_on_ctrl_c, FALSE);
        }
        EXPECT_EQ(code, c.interrupt ? 0xC000013Au : 0u) << c.label << std::hex << ": " << code;
        if (c.interrupt) {
            EXPECT_TRUE(sent) << c.label;
        }
        EXPECT_EQ(mode(), plain_mode) << c.label << std::hex << ": " << mode();
        EXPECT_EQ(::GetConsoleOutputCP(), code_page) << c.label;
        ::SetConsoleMode(out_, plain_mode);
    }
}

}  // namespace
