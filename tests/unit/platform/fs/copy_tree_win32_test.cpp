// copy_tree on Windows: names the system reserves (CON, com1.txt) and paths
// beyond MAX_PATH are copied as they are, and links made on the host, which
// Wine opens only as what they lead to, are never followed.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/base/windows.hpp"
#include "platform/fs/copy_tree.hpp"
#include "platform/fs/temp_dir.hpp"
#include "platform/text/text.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

std::wstring verbatim(const fs::path& path) { return L"\\\\?\\" + fs::absolute(path).make_preferred().native(); }

void make_dir(const fs::path& path) {
    if (!::CreateDirectoryW(verbatim(path).c_str(), nullptr))
        throw std::runtime_error("cannot make " + platform::path_to_utf8(path));
}

void make_file(const fs::path& path, const std::string& text) {
    const HANDLE h = ::CreateFileW(verbatim(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make " + platform::path_to_utf8(path));
    DWORD written = 0;
    ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(h);
}

std::string read(const fs::path& path) {
    const HANDLE h = ::CreateFileW(verbatim(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[256];
    DWORD got = 0;
    ::ReadFile(h, buffer, sizeof buffer, &got, nullptr);
    ::CloseHandle(h);
    return std::string(buffer, got);
}

platform::CopyBudget plenty() { return {1 << 20, 1000}; }

TEST(Win32CopyTree, ReservedNamesAndLongPathsAreCopiedAsTheyAre) {
    const platform::TempDir base = test_support::scratch_dir();
    const fs::path home = base.path() / "home";
    make_dir(home);
    const std::vector<std::wstring> reserved = {L"CON", L"NUL", L"AUX", L"com1.txt", L"lpt1", L"PRN.log"};
    for (const auto& name : reserved) make_file(home / name, platform::path_to_utf8(name));
    fs::path deep = home;
    for (int i = 0; i < 12; ++i) {
        deep /= std::wstring(50, static_cast<wchar_t>(L'a' + i));
        make_dir(deep);
    }
    ASSERT_GT(verbatim(deep).size(), 600u);
    make_file(deep / "bottom", "deep");

    platform::CopyBudget budget = plenty();
    const auto left_out = platform::copy_tree(home, base.path() / "copy", budget);
    EXPECT_TRUE(left_out.empty()) << platform::path_to_utf8(left_out.front().entry) << ": " << left_out.front().why;
    for (const auto& name : reserved)
        EXPECT_EQ(read(base.path() / "copy" / name), platform::path_to_utf8(name)) << platform::path_to_utf8(name);
    EXPECT_EQ(read(base.path() / "copy" / deep.lexically_relative(home) / "bottom"), "deep");
}

// HOST_LINK_FIXTURE/copy_home, made by a CTest fixture on the host (Wine
// only): its own file, a link to a folder outside, one to a file there and
// one back to itself. Whatever the system shows them as, nothing outside is
// copied and the loop is not unrolled.
TEST(Win32CopyTree, LinksMadeOnTheHostAreNeverFollowed) {
    const fs::path home = fs::absolute(HOST_LINK_FIXTURE) / "copy_home";
    if (::GetFileAttributesW(verbatim(home / "sub" / "loop").c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no host-made links here: CTest makes them under Wine";
    const platform::TempDir base = test_support::scratch_dir();
    platform::CopyBudget budget = plenty();
    const auto left_out = platform::copy_tree(home, base.path() / "copy", budget);

    std::set<std::string> copied;
    for (fs::recursive_directory_iterator it(base.path() / "copy"), end; it != end; ++it)
        copied.insert(it->path().lexically_relative(base.path() / "copy").generic_string());
    for (const std::string& entry : copied) {
        EXPECT_EQ(entry.find("keep"), std::string::npos) << entry << " came from outside";
        EXPECT_EQ(entry.find("loop/"), std::string::npos) << entry << ": the loop was followed";
    }
    EXPECT_TRUE(copied.count("own") && copied.count("sub")) << copied.size() << " entries";
    EXPECT_LE(copied.size(), 5u);
    EXPECT_EQ(read(base.path() / "copy" / "own"), "own");
    EXPECT_NE(read(base.path() / "copy" / "file_link"), "kept");
    // A link seen only as its target is named, not copied.
    for (const auto& l : left_out) EXPECT_NE(l.why.find("link"), std::string::npos) << l.why;
}

}  // namespace
