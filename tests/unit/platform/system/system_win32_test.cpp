// Thread names and call traces as Windows shows them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "platform/base/win32_calls.hpp"
#include "platform/base/windows.hpp"
#include "platform/system/backtrace.hpp"
#include "platform/system/system.hpp"
#include "support/injected_calls.hpp"

namespace {

TEST(Win32System, ThreadNameIsVisibleToTheSystem) {
    using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    auto get_description = reinterpret_cast<GetThreadDescriptionFn>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (get_description == nullptr) GTEST_SKIP() << "this system has no thread descriptions";
    std::wstring seen;
    std::thread([&] {
        platform::set_current_thread_name("golden_deliver_no_target \xC3\xA9");
        PWSTR text = nullptr;
        if (SUCCEEDED(get_description(::GetCurrentThread(), &text))) {
            seen = text;
            ::LocalFree(text);
        }
    }).join();
    EXPECT_EQ(seen, L"golden_deliver_no_target \u00e9");
}

TEST(Win32System, BacktraceNamesTheModules) {
    const std::string trace = platform::capture_backtrace();
    EXPECT_NE(trace.find(".exe+0x"), std::string::npos) << trace;
}

// The path GetModuleFileNameW gives in the test below, and how it answers a
// buffer too small: as Windows Vista and later (cut short, ended by a NUL,
// ERROR_INSUFFICIENT_BUFFER) or as Windows XP (the buffer filled, no NUL).
std::wstring module_path;
bool answers_as_xp = false;

DWORD WINAPI fake_module_file_name(HMODULE, LPWSTR buffer, DWORD size) {
    if (module_path.size() < size) {
        std::copy(module_path.begin(), module_path.end(), buffer);
        buffer[module_path.size()] = L'\0';
        return static_cast<DWORD>(module_path.size());
    }
    const DWORD kept = answers_as_xp ? size : size - 1;
    std::copy_n(module_path.begin(), kept, buffer);
    if (!answers_as_xp) buffer[kept] = L'\0';
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

TEST(Win32System, CurrentExecutableIsWholeBeyondMaxPath) {
    // A program cannot be started from beyond MAX_PATH here (CreateProcessW
    // refuses), so the system's answer is played.
    std::wstring deep = L"\\\\?\\C:\\pkg \u00e9";
    while (deep.size() < 3 * MAX_PATH) deep += L"\\folder of a long path";
    const struct {
        const char* label;
        std::wstring path;
        bool xp;
    } cases[] = {
        {"short", L"C:\\pkg\\tests\\golden_drel.exe", false},
        {"exactly MAX_PATH - 1", L"C:\\" + std::wstring(MAX_PATH - 4, L'x'), false},
        {"exactly MAX_PATH", L"C:\\" + std::wstring(MAX_PATH - 3, L'x'), false},
        {"three times MAX_PATH", deep + L"\\tests\\golden_drel.exe", false},
        {"three times MAX_PATH, as XP answers", deep + L"\\tests\\golden_drel.exe", true},
    };
    for (const auto& c : cases) {
        module_path = c.path;
        answers_as_xp = c.xp;
        const test_support::InjectedCalls injected(platform::detail::win32_calls(),
                                                   [](auto& calls) { calls.module_file_name = fake_module_file_name; });
        const auto self = platform::current_executable();
        ASSERT_TRUE(self.ok()) << c.label << ": " << self.error().diagnostic();
        EXPECT_EQ(self.value().native(), c.path) << c.label;
    }
}

}  // namespace
