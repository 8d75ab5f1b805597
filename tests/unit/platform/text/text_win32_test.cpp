// Paths that are not valid Unicode on Windows: shown with a replacement
// character, yet still usable for a child program and for files.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/fs/files.hpp"
#include "platform/fs/temp_dir.hpp"
#include "platform/process/process.hpp"
#include "platform/text/text.hpp"
#include "support/scratch.hpp"
#include "support/text.hpp"

namespace {

namespace fs = std::filesystem;
using platform::TempDir;
using test_support::fffd;
using test_support::scratch_dir;

// Made absolute at start, before any test changes the current folder.
const fs::path child = fs::absolute(WIN32_CHILD_PROGRAM);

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
    EXPECT_NE(r.value().stdout_bytes.text().find("d800"), std::string::npos);

    // File operations take it as well.
    const fs::path file = surrogate_path(dir.path(), "file");
    ASSERT_TRUE(platform::write_file(file, "data").ok());
    EXPECT_EQ(platform::read_file(dir.path() / "file").value(), "data");
    EXPECT_TRUE(platform::path_exists(file));
}

}  // namespace
