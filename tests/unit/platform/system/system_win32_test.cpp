// Thread names and call traces as Windows shows them.

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/base/windows.hpp"
#include "platform/system/backtrace.hpp"
#include "platform/system/system.hpp"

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

}  // namespace
