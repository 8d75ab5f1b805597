// The temporary-folder facility on Windows: the system's base folder and
// clashes with any existing entry.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/base/windows.hpp"
#include "platform/fs/files.hpp"
#include "platform/fs/temp_dir.hpp"
#include "support/env_scope.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using platform::TempDir;
using test_support::ScopedEnv;
using test_support::scratch_dir;

// Works out the expected folder straight from the Windows API, then points TMP elsewhere and back,
// so a base remembered from the first call would fail the later checks.
TEST(Win32TempDir, BaseIsWhatTheSystemReportsOnEachCall) {
    using GetTempPathFn = DWORD(WINAPI*)(DWORD, LPWSTR);
    HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    // Looked up at run time because older Windows versions have no GetTempPath2W; a null result
    // falls back to GetTempPathW below.
    auto get_temp_path2 = reinterpret_cast<GetTempPathFn>(
        reinterpret_cast<void (*)()>(::GetProcAddress(kernel32, "GetTempPath2W")));
    wchar_t reported[MAX_PATH + 1];
    const DWORD n = (get_temp_path2 ? get_temp_path2 : &::GetTempPathW)(MAX_PATH + 1, reported);
    ASSERT_GT(n, 0u);
    auto base = platform::system_temp_dir();
    ASSERT_TRUE(base.ok()) << base.error().diagnostic();
    EXPECT_EQ(base.value(), fs::path(std::wstring(reported, n)).parent_path());
    EXPECT_TRUE(base.value().is_absolute());

    // TMP is the first place both functions look (for a user that is not SYSTEM).
    const TempDir other = scratch_dir();
    {
        const auto tmp = ScopedEnv::native("TMP", other.path().native());
        EXPECT_EQ(platform::system_temp_dir().value(), other.path());
        auto made = TempDir::create();
        ASSERT_TRUE(made.ok()) << made.error().diagnostic();
        EXPECT_EQ(made.value().path().parent_path(), other.path());
    }
    // The ScopedEnv ended with the block above, so TMP has its earlier value again and the first
    // answer must return.
    EXPECT_EQ(platform::system_temp_dir().value(), base.value());
}

TEST(Win32TempDir, VariableIsTheFirstSetOfTmpTempAndUserprofile) {
    const TempDir first = scratch_dir();
    const TempDir second = scratch_dir();
    const struct {
        const char* name;
        std::optional<std::wstring> tmp;
        std::optional<std::wstring> temp;
        std::optional<std::string> variable;
    } cases[] = {
        {"TMP before TEMP", first.path().native() + L"\\", second.path().native(), "TMP"},
        {"TEMP when TMP is absent", std::nullopt, second.path().native(), "TEMP"},
    };
    for (const auto& c : cases) {
        // Both guards last for one pass of the loop, so no case sees the variables of the one
        // before.
        const auto tmp = ScopedEnv::native("TMP", c.tmp);
        const auto temp = ScopedEnv::native("TEMP", c.temp);
        EXPECT_EQ(platform::system_temp_dir_variable(), c.variable) << c.name;
    }
}

TEST(Win32TempDir, AnyExistingEntryOfTheNameIsAClash) {
    const TempDir base = scratch_dir();
    fs::create_directory(base.path() / ".tmpDIR000");
    ASSERT_TRUE(platform::write_file(base.path() / ".tmpFILE00", "x").ok());
    // The first two names are taken, one by a folder and one by a file, so creation must go on to
    // the third. A fourth request would make at() throw.
    const std::vector<std::string> names = {".tmpDIR000", ".tmpFILE00", ".tmpFREE00"};
    std::size_t next = 0;
    auto dir = TempDir::create_in(base.path(), [&] { return names.at(next++); });
    ASSERT_TRUE(dir.ok()) << dir.error().diagnostic();
    EXPECT_EQ(dir.value().path(), base.path() / ".tmpFREE00");
}

}  // namespace
