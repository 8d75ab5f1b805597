// remove_tree on Windows: read-only entries, paths beyond MAX_PATH, files
// held open for a moment, and links of every kind this system can make.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "platform/base/windows.hpp"
#include "platform/fs/files.hpp"
#include "platform/fs/remove_tree.hpp"
#include "platform/fs/temp_dir.hpp"
#include "platform/text/text.hpp"
#include "support/scratch.hpp"

#include <winioctl.h>  // after <windows.h>, which it needs

namespace {

namespace fs = std::filesystem;
using platform::TempDir;

using test_support::scratch_dir;

std::wstring verbatim(const fs::path& path) { return L"\\\\?\\" + fs::absolute(path).make_preferred().native(); }

// Made through the \\?\ form, so that any length works.
void make_dir(const fs::path& path) {
    if (!::CreateDirectoryW(verbatim(path).c_str(), nullptr))
        throw std::runtime_error("cannot make " + platform::path_to_utf8(path));
}

void make_file(const fs::path& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    const HANDLE h = ::CreateFileW(verbatim(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make " + platform::path_to_utf8(path));
    DWORD written = 0;
    ::WriteFile(h, "kept", 4, &written, nullptr);
    ::CloseHandle(h);
}

bool present(const fs::path& path) { return ::GetFileAttributesW(verbatim(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

using test_support::content;

TEST(Win32RemoveTree, ReadOnlyFilesAndFoldersAreRemoved) {
    const TempDir base = scratch_dir();
    const fs::path tree = base.path() / "tree";
    make_dir(tree);
    make_dir(tree / "read-only folder");
    make_file(tree / "read-only folder" / "read-only file", FILE_ATTRIBUTE_READONLY);
    make_file(tree / "hidden read-only", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    ASSERT_TRUE(::SetFileAttributesW((tree / "read-only folder").c_str(), FILE_ATTRIBUTE_READONLY));

    const platform::Status removed = platform::remove_tree(tree);
    EXPECT_TRUE(removed.ok()) << removed.error().diagnostic();
    EXPECT_FALSE(present(tree));
}

TEST(Win32RemoveTree, PathsBeyondMaxPathAreRemoved) {
    const TempDir base = scratch_dir();
    const fs::path tree = base.path() / "tree";
    fs::path deep = tree;
    make_dir(deep);
    for (int i = 0; i < 12; ++i) {
        deep /= std::wstring(30, static_cast<wchar_t>(L'a' + i));
        make_dir(deep);
    }
    ASSERT_GT(deep.native().size(), static_cast<std::size_t>(MAX_PATH));
    make_file(deep / "file");
    make_file(deep / "read-only", FILE_ATTRIBUTE_READONLY);

    const platform::Status removed = platform::remove_tree(tree);
    EXPECT_TRUE(removed.ok()) << removed.error().diagnostic();
    EXPECT_FALSE(present(tree));
}

// Opens the file without letting anyone delete it, for as long as it lives.
class HeldFile {
public:
    explicit HeldFile(const fs::path& path)
        : h_(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    ~HeldFile() { release(); }
    bool held() const { return h_ != INVALID_HANDLE_VALUE; }
    void release() {
        if (held()) ::CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_;
};

TEST(Win32RemoveTree, AFileHeldForAMomentIsWaitedFor) {
    const TempDir base = scratch_dir();
    const fs::path tree = base.path() / "tree";
    make_dir(tree);
    make_file(tree / "held");
    make_file(tree / "free");
    HeldFile held(tree / "held");
    ASSERT_TRUE(held.held());
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        held.release();
    });
    // Patience far beyond the moment, however loaded the machine.
    const platform::Status removed = platform::remove_tree(tree, std::chrono::minutes(1));
    releaser.join();
    EXPECT_TRUE(removed.ok()) << removed.error().diagnostic();
    EXPECT_FALSE(present(tree));
}

TEST(Win32RemoveTree, AFileHeldLongerIsReportedAndTheRestRemoved) {
    const TempDir base = scratch_dir();
    const fs::path tree = base.path() / "tree";
    make_dir(tree);
    make_dir(tree / "sub");
    make_file(tree / "sub" / "held");
    make_file(tree / "sub" / "free");
    make_file(tree / "free");
    HeldFile held(tree / "sub" / "held");
    ASSERT_TRUE(held.held());

    const platform::Status removed = platform::remove_tree(tree, std::chrono::milliseconds(100));
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error().os_code(), ERROR_SHARING_VIOLATION) << removed.error().diagnostic();
    EXPECT_EQ(removed.error().path(), tree / "sub" / "held");
    EXPECT_TRUE(present(tree / "sub" / "held"));
    EXPECT_FALSE(present(tree / "sub" / "free"));
    EXPECT_FALSE(present(tree / "free"));

    held.release();
    EXPECT_TRUE(platform::remove_tree(tree).ok());
    EXPECT_FALSE(present(tree));
}

// Another process may hold a file open and let it be deleted: where its
// name would stay until that process closes it, it is moved out of the
// tree, so that the tree goes now. Nothing stays once the file is closed.
TEST(Win32RemoveTree, AFileHeldOpenWithDeleteSharingLeavesNoFolder) {
    const TempDir base = scratch_dir();
    const fs::path tree = base.path() / "tree";
    make_dir(tree);
    make_dir(tree / "sub");
    make_file(tree / "sub" / "held");
    HANDLE held = ::CreateFileW((tree / "sub" / "held").c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << ::GetLastError();

    const platform::Status removed = platform::remove_tree(tree, std::chrono::milliseconds(100));
    EXPECT_TRUE(removed.ok()) << removed.error().diagnostic();
    EXPECT_FALSE(present(tree));
    ::CloseHandle(held);
    EXPECT_EQ(std::distance(fs::directory_iterator(base.path()), fs::directory_iterator()), 0)
        << "the held file outlived its holder";
}

// A name in the tree for a file outside it (a hard link) goes; the file keeps
// its bytes and its read-only attribute, which belongs to the file, not to
// the name, under its other name.
TEST(Win32RemoveTree, AHardLinkToAReadOnlyFileOutsideLeavesThatFileAsItWas) {
    const TempDir base = scratch_dir();
    const fs::path outside = base.path() / "outside";
    const fs::path tree = base.path() / "tree";
    make_dir(outside);
    make_dir(tree);
    make_file(outside / "keep.txt", FILE_ATTRIBUTE_READONLY);
    if (!::CreateHardLinkW((tree / "hard").c_str(), (outside / "keep.txt").c_str(), nullptr))
        GTEST_SKIP() << "this system makes no hard link here: " << ::GetLastError();

    const platform::Status removed = platform::remove_tree(tree);
    EXPECT_TRUE(removed.ok()) << removed.error().diagnostic();
    EXPECT_FALSE(present(tree));
    const DWORD attributes = ::GetFileAttributesW((outside / "keep.txt").c_str());
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY) << std::hex << attributes;
    EXPECT_EQ(content(outside / "keep.txt"), "kept");
}

// ---------------------------------------------------------------------------
// Links. Each kind is made where this system can make it; Wine 8 makes no
// junction (FSCTL_SET_REPARSE_POINT is not supported) and CreateSymbolicLinkW
// there reports success and makes nothing, but Wine shows a link made on the
// Linux side as a reparse point, and CTest has one made before the test.

// The layout of a mount point's reparse data (the DDK's REPARSE_DATA_BUFFER).
struct MountPointReparse {
    DWORD tag;
    WORD data_length;
    WORD reserved;
    WORD substitute_offset;
    WORD substitute_length;
    WORD print_offset;
    WORD print_length;
    wchar_t names[1];
};

bool make_junction(const fs::path& link, const fs::path& target) {
    if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
    const std::wstring substitute = L"\\??\\" + target.native();
    const std::size_t names_bytes = (substitute.size() + 1 + 1) * sizeof(wchar_t);
    std::vector<unsigned char> buffer(offsetof(MountPointReparse, names) + names_bytes);
    auto* data = reinterpret_cast<MountPointReparse*>(buffer.data());
    data->tag = IO_REPARSE_TAG_MOUNT_POINT;
    data->substitute_offset = 0;
    data->substitute_length = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    data->print_offset = static_cast<WORD>(data->substitute_length + sizeof(wchar_t));
    data->print_length = 0;
    std::memcpy(data->names, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    data->names[substitute.size() + 1] = L'\0';
    data->data_length = static_cast<WORD>(4 * sizeof(WORD) + names_bytes);
    const HANDLE h = ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    DWORD returned = 0;
    const bool made = h != INVALID_HANDLE_VALUE &&
                      ::DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, data,
                                        static_cast<DWORD>(8 + data->data_length), nullptr, 0, &returned, nullptr);
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    if (!made) ::RemoveDirectoryW(link.c_str());
    return made;
}

bool is_link(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool make_symlink(const fs::path& link, const fs::path& target, bool folder) {
    constexpr DWORD unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    const DWORD flags = unprivileged | (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    return ::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags) && is_link(link);
}

// Removes a tree that holds `links` into `outside` beside ordinary entries.
// The files the links point to always stay. The tree goes whole, except where
// `may_stay`: a link that this system opens only as its target is then left
// in place, with the folders above it, and the error names it.
// Every entry below `folder` with what a file holds, links not followed.
std::map<std::string, std::string> everything_in(const fs::path& folder) {
    std::map<std::string, std::string> seen;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto status = it->symlink_status();
        const std::string name = fs::relative(it->path(), folder).generic_string();
        seen[name] = fs::is_directory(status) ? "<folder>" : fs::is_symlink(status) ? "<link>" : content(it->path());
    }
    if (ec) seen["<listing failed>"] = ec.message();
    return seen;
}

void expect_removed_without_touching(const fs::path& tree, const std::vector<fs::path>& links,
                                     const fs::path& outside, bool may_stay) {
    make_file(tree / "ordinary");
    make_file(tree / "read-only", FILE_ATTRIBUTE_READONLY);
    const auto outside_before = everything_in(outside);
    const platform::Status removed = platform::remove_tree(tree);
    EXPECT_EQ(everything_in(outside), outside_before);
    EXPECT_EQ(content(outside / "keep"), "kept");
    EXPECT_EQ(content(outside / "inner" / "keep"), "kept");
    EXPECT_FALSE(present(tree / "ordinary"));
    EXPECT_FALSE(present(tree / "read-only"));
    if (removed.ok() || !may_stay) {
        EXPECT_TRUE(removed.ok()) << removed.error().diagnostic();
        EXPECT_FALSE(present(tree));
        return;
    }
    const auto& named = removed.error().path();
    EXPECT_TRUE(named && std::find(links.begin(), links.end(), *named) != links.end())
        << removed.error().diagnostic();
}

void make_outside(const fs::path& outside) {
    make_dir(outside);
    make_dir(outside / "inner");
    make_dir(outside / "empty");
    make_file(outside / "keep");
    make_file(outside / "inner" / "keep");
}

TEST(Win32RemoveTree, JunctionsAndSymbolicLinksAreRemovedAsLinks) {
    const TempDir base = scratch_dir();
    const fs::path outside = base.path() / "outside";
    const fs::path tree = base.path() / "tree";
    make_outside(outside);
    make_dir(tree);
    make_dir(tree / "sub");

    std::vector<fs::path> links;
    if (make_junction(tree / "sub" / "junction", outside)) links.push_back(tree / "sub" / "junction");
    if (make_symlink(tree / "sub" / "folder symlink", outside, true)) links.push_back(tree / "sub" / "folder symlink");
    if (make_symlink(tree / "file symlink", outside / "keep", false)) links.push_back(tree / "file symlink");
    if (links.empty()) GTEST_SKIP() << "this system makes neither junctions nor symbolic links";
    expect_removed_without_touching(tree, links, outside, false);
}

// HOST_LINK_FIXTURE holds trees with Linux symbolic links to folders and files
// outside them, made by a CTest fixture before the test (Wine only):
// tree/ into outside/; drive_tree/ into the same paths on drive Q:, which
// is the fixture's drive/ folder in a Wine prefix of the build's own; and
// Home/tree/ into home/tree/, the same paths but for the letter case.
TEST(Win32RemoveTree, LinksMadeOnTheHostAreNeverFollowed) {
    const fs::path fixture = fs::absolute(HOST_LINK_FIXTURE);
    struct Case {
        fs::path tree;
        std::vector<fs::path> links;
        fs::path outside;
    };
    const Case cases[] = {
        {fixture / "tree", {fixture / "tree" / "sub" / "folder_link", fixture / "tree" / "file_link"},
         fixture / "outside"},
        {fixture / "drive_tree", {fixture / "drive_tree" / "inner", fixture / "drive_tree" / "keep"},
         fixture / "drive" / fixture.relative_path() / "drive_tree"},
        {fixture / "Home" / "tree",
         {fixture / "Home" / "tree" / "keep", fixture / "Home" / "tree" / "empty", fixture / "Home" / "tree" / "inner"},
         fixture / "home" / "tree"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::path_to_utf8(c.tree));
        // Wine shows a folder link as a reparse point or as the folder it
        // points to, and a file link as a plain file, which it opens as the
        // file it points to.
        if (!present(c.links[0])) GTEST_SKIP() << "no host-made links here: CTest makes them under Wine";
        expect_removed_without_touching(c.tree, c.links, c.outside, true);
    }
}

// HOST_LINK_FIXTURE/dangling_tree: a file named "back\slash", which Wine
// lists but lets no call open, delete or rename (as the host link there whose
// target is missing, which it does not even list). It is named as what
// stays, not taken for an entry gone meanwhile; the rest goes.
TEST(Win32RemoveTree, AnEntryThatIsListedButCannotBeOpenedIsNamed) {
    const fs::path tree = fs::absolute(HOST_LINK_FIXTURE) / "dangling_tree";
    if (!present(tree / "own")) GTEST_SKIP() << "no host-made links here: CTest makes them under Wine";
    const platform::Status removed = platform::remove_tree(tree);
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error().path().value_or(fs::path()).native(), (tree / L"back\\slash").native()) << removed.error().diagnostic();
    EXPECT_FALSE(present(tree / "own"));
}

}  // namespace
