// copy_tree on Windows: names the system reserves (CON, com1.txt), names
// ending in a dot or a blank and paths beyond MAX_PATH are copied as they
// are, also in a folder at a drive's root; attributes stay; links made on the
// host, which Wine opens only as what they lead to, are never followed, and
// one it cannot open at all is named.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/base/windows.hpp"
#include "platform/fs/copy_tree.hpp"
#include "platform/fs/remove_tree.hpp"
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

DWORD attributes_of(const fs::path& path) { return ::GetFileAttributesW(verbatim(path).c_str()); }

std::string shown(const std::vector<platform::LeftOut>& left_out) {
    std::string text;
    for (const auto& l : left_out) text += platform::path_to_utf8(l.entry) + ": " + l.why + "\n";
    return text;
}

// Windows drops the dots and blanks ending a name when it resolves a path,
// and Wine names a handle on "trail." "...\trail" too: such a file is no link
// that leads elsewhere. A folder at a drive's root is checked against the
// root, not against the volume that "\\?\C:" opens.
TEST(Win32CopyTree, NamesEndingInADotOrABlankAndTreesAtADrivesRootAreCopiedAndRemoved) {
    const platform::TempDir scratch = test_support::scratch_dir();
    const fs::path root = fs::absolute(scratch.path()).root_path();
    auto at_root = platform::TempDir::create_in(root);
    ASSERT_TRUE(at_root) << "no folder at " << platform::path_to_utf8(root) << ": " << at_root.error().diagnostic();
    make_dir(scratch.path() / "home");
    const struct {
        const char* label;
        fs::path home;
    } cases[] = {{"in a folder", scratch.path() / "home"}, {"at the drive's root", at_root.value().path()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path& home = c.home;
        const fs::path copy = scratch.path() / (std::string("copy ") + c.label);
        make_file(home / L"trail.", "dot");
        make_file(home / L"trail ", "blank");
        make_dir(home / L"dir.");
        make_file(home / L"dir." / L"in.txt", "in");

        platform::CopyBudget budget = plenty();
        const auto left_out = platform::copy_tree(home, copy, budget);
        EXPECT_EQ(shown(left_out), "");
        EXPECT_EQ(read(copy / L"trail."), "dot");
        EXPECT_EQ(read(copy / L"trail "), "blank");
        EXPECT_EQ(read(copy / L"dir." / L"in.txt"), "in");

        for (const fs::path& tree : {home, copy}) {
            const platform::Status removed = platform::remove_tree(tree);
            EXPECT_TRUE(removed) << removed.error().diagnostic();
            EXPECT_EQ(attributes_of(tree), INVALID_FILE_ATTRIBUTES) << platform::path_to_utf8(tree) << " is still there";
        }
    }
}

TEST(Win32CopyTree, ReadOnlyHiddenAndSystemAttributesAreKept) {
    const platform::TempDir base = test_support::scratch_dir();
    const fs::path home = base.path() / "home";
    make_dir(home);
    const struct {
        const wchar_t* name;
        DWORD attributes;
        bool folder;
    } cases[] = {
        {L"read-only", FILE_ATTRIBUTE_READONLY, false},
        {L"hidden", FILE_ATTRIBUTE_HIDDEN, false},
        {L"both", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, false},
        {L"hidden folder", FILE_ATTRIBUTE_HIDDEN, true},
    };
    constexpr DWORD compared = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    for (const auto& c : cases) {
        if (c.folder) make_dir(home / c.name);
        else make_file(home / c.name, "x");
        ASSERT_TRUE(::SetFileAttributesW(verbatim(home / c.name).c_str(), c.attributes)) << ::GetLastError();
    }
    platform::CopyBudget budget = plenty();
    const auto left_out = platform::copy_tree(home, base.path() / "copy", budget);
    EXPECT_EQ(shown(left_out), "");
    for (const auto& c : cases) {
        const DWORD original = attributes_of(home / c.name) & compared;
        EXPECT_EQ(original, c.attributes) << platform::path_to_utf8(c.name) << ": this system did not set them";
        EXPECT_EQ(attributes_of(base.path() / "copy" / c.name) & compared, original) << platform::path_to_utf8(c.name);
    }
    EXPECT_EQ(read(base.path() / "copy" / L"read-only"), "x");
}

// HOST_LINK_FIXTURE/dangling_home: a file of its own, one named "back\slash",
// which Wine lists but no call opens (the name leads to back, then slash:
// "path not found"), and a host link whose target is missing, which Wine does
// not list at all (on Windows such a link is a link like any other). The one
// listed is named as not kept, not taken for one gone meanwhile.
TEST(Win32CopyTree, AnEntryThatIsListedButCannotBeOpenedIsNamedAsNotKept) {
    const fs::path home = fs::absolute(HOST_LINK_FIXTURE) / "dangling_home";
    if (attributes_of(home / "own") == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no host-made links here: CTest makes them under Wine";
    const platform::TempDir base = test_support::scratch_dir();
    platform::CopyBudget budget = plenty();
    const auto left_out = platform::copy_tree(home, base.path() / "copy", budget);
    EXPECT_EQ(read(base.path() / "copy" / "own"), "own");
    ASSERT_EQ(left_out.size(), 1u) << shown(left_out);
    EXPECT_EQ(left_out[0].entry.native(), L"back\\slash");
    EXPECT_NE(left_out[0].why.find("cannot open it"), std::string::npos) << left_out[0].why;
}

}  // namespace
