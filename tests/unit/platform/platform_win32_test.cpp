// The Windows sides of the temporary-folder facility, environment look-up,
// errors, thread names and paths that are not valid Unicode.

#include <gtest/gtest.h>

#include <thread>

#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/system.hpp"
#include "platform/temp_dir.hpp"
#include "platform/text.hpp"
#include "platform/windows.hpp"
#include "support/env_scope.hpp"
#include "support/scratch.hpp"
#include "support/text.hpp"

namespace {

namespace fs = std::filesystem;
using platform::ErrorKind;
using platform::TempDir;

const fs::path child = fs::absolute(WIN32_CHILD_PROGRAM);
using test_support::fffd;
using test_support::ScopedEnv;
using test_support::scratch_dir;

TEST(Win32TempDir, BaseIsWhatTheSystemReportsOnEachCall) {
    using GetTempPathFn = DWORD(WINAPI*)(DWORD, LPWSTR);
    HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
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
    EXPECT_EQ(platform::system_temp_dir().value(), base.value());
}

TEST(Win32TempDir, AnyExistingEntryOfTheNameIsAClash) {
    const TempDir base = scratch_dir();
    fs::create_directory(base.path() / ".tmpDIR000");
    ASSERT_TRUE(platform::write_file(base.path() / ".tmpFILE00", "x").ok());
    const std::vector<std::string> names = {".tmpDIR000", ".tmpFILE00", ".tmpFREE00"};
    std::size_t next = 0;
    auto dir = TempDir::create_in(base.path(), [&] { return names.at(next++); });
    ASSERT_TRUE(dir.ok()) << dir.error().diagnostic();
    EXPECT_EQ(dir.value().path(), base.path() / ".tmpFREE00");
}

TEST(Win32Fs, FailuresCarryTheirKindCodeMessageAndPath) {
    const TempDir dir = scratch_dir();
    const struct {
        const char* label;
        platform::Error error;
        ErrorKind kind;
        DWORD code;
        fs::path path;
    } cases[] = {
        {"read missing", platform::read_file(dir.path() / "nothing").error(), ErrorKind::not_found,
         ERROR_FILE_NOT_FOUND, dir.path() / "nothing"},
        {"read a folder", platform::read_file(dir.path()).error(), ErrorKind::permission_denied,
         ERROR_ACCESS_DENIED, dir.path()},
        {"write into missing folder", platform::write_file(dir.path() / "no" / "f", "x").error(),
         ErrorKind::not_found, ERROR_PATH_NOT_FOUND, dir.path() / "no" / "f"},
        {"create existing folder", platform::create_dir_exclusive(dir.path()).error(),
         ErrorKind::already_exists, ERROR_ALREADY_EXISTS, dir.path()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind, c.kind) << c.label << ": " << c.error.diagnostic();
        EXPECT_EQ(c.error.os_code, static_cast<std::int64_t>(c.code)) << c.label;
        EXPECT_EQ(c.error.path, c.path) << c.label;
        // The system's own text, without the line end FormatMessageW adds.
        EXPECT_FALSE(c.error.message.empty()) << c.label;
        EXPECT_EQ(c.error.message.find_first_of("\r\n"), std::string::npos) << c.label;
    }
}

TEST(Win32Fs, WriteThenReadGivesTheBytesBack) {
    const TempDir dir = scratch_dir();
    std::string bytes = "line\r\nline\n";
    bytes += std::string("\0\x1A\xFF", 3);
    ASSERT_TRUE(platform::write_file(dir.path() / "f", bytes).ok());
    ASSERT_TRUE(platform::write_file(dir.path() / "g", "longer content first").ok());
    ASSERT_TRUE(platform::write_file(dir.path() / "g", "short").ok());
    EXPECT_EQ(platform::read_file(dir.path() / "f").value(), bytes);
    EXPECT_EQ(platform::read_file(dir.path() / "g").value(), "short");
}

TEST(Win32Env, AbsentEmptyAndUnpairedSurrogateValues) {
    {
        const ScopedEnv absent("GOLDEN_WIN32_VAR", std::nullopt);
        EXPECT_FALSE(platform::env_native("GOLDEN_WIN32_VAR").has_value());
        EXPECT_FALSE(platform::env_text("GOLDEN_WIN32_VAR").has_value());
    }
    {
        const auto empty = ScopedEnv::native("GOLDEN_WIN32_VAR", std::wstring());
        EXPECT_EQ(platform::env_native("GOLDEN_WIN32_VAR"), std::wstring());
        EXPECT_EQ(platform::env_text("GOLDEN_WIN32_VAR"), std::string());
    }
    {
        const std::wstring long_value(5000, L'x');
        const auto long_one = ScopedEnv::native("GOLDEN_WIN32_VAR", L"C:\\\u00e9\\" + long_value);
        EXPECT_EQ(platform::env_text("GOLDEN_WIN32_VAR"),
                  "C:\\\xC3\xA9\\" + std::string(5000, 'x'));
    }
    {
        const wchar_t lone[] = {L'C', L':', L'\\', 0xD800, L'x', 0};
        const auto surrogate = ScopedEnv::native("GOLDEN_WIN32_VAR", std::wstring(lone));
        EXPECT_EQ(platform::env_native("GOLDEN_WIN32_VAR"), std::wstring(lone));
        EXPECT_FALSE(platform::env_text("GOLDEN_WIN32_VAR").has_value());
    }
}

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

// A path holding a lone high surrogate in a component that ".." takes away
// again: a real path that is not valid Unicode (Wine refuses such names on
// disk, Windows takes them; both resolve ".." before the name is looked up).
fs::path surrogate_path(const fs::path& dir, const fs::path& leaf) {
    const wchar_t odd[] = {L'b', L'i', L'n', 0xD800, L'x', 0};
    return dir / odd / ".." / leaf;
}

std::string utf16_hex(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        char unit[8];
        std::snprintf(unit, sizeof unit, "%04x ", static_cast<unsigned>(c));
        out += unit;
    }
    return out;
}

TEST(Win32Paths, UnpairedSurrogateIsRenderedAsReplacementWhileThePathStillWorks) {
    const TempDir dir = scratch_dir();
    const fs::path program = surrogate_path(dir.path(), "child.exe");
    EXPECT_EQ(platform::path_to_utf8(program),
              platform::path_to_utf8(dir.path()) + "\\bin" + fffd + "x\\..\\child.exe");
    EXPECT_FALSE(platform::is_valid_unicode(program.native()));

    // The child is started by the real path, and a path handed over as a path
    // (an environment value) reaches it unchanged.
    fs::copy_file(child, dir.path() / "child.exe");
    auto r = platform::run_command(
        platform::Command(program).arg("env16").arg("GOLDEN_HOME").env("GOLDEN_HOME", program.parent_path()));
    ASSERT_TRUE(r.ok()) << r.error().diagnostic();
    EXPECT_EQ(r.value().stdout_bytes, "GOLDEN_HOME=" + utf16_hex(program.parent_path().native()) + "\n");
    EXPECT_NE(r.value().stdout_bytes.find("d800"), std::string::npos);

    // File operations take it as well.
    const fs::path file = surrogate_path(dir.path(), "file");
    ASSERT_TRUE(platform::write_file(file, "data").ok());
    EXPECT_EQ(platform::read_file(dir.path() / "file").value(), "data");
    EXPECT_TRUE(platform::path_exists(file));
}

}  // namespace
