// The folder of a failed test on POSIX, where a system call can be made to
// fail: its report comes first and says when the keeping did not end, an
// error names its entry, and left_out.txt escapes the names it lists.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "golden/kept_files.hpp"
#include "platform/fs/files.hpp"
#include "support/fake_openat.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::content;

TEST(KeptFilesPosix, TheReportComesFirstAndAnErrorNamesItsEntry) {
    const platform::TempDir dir = test_support::scratch_dir();
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);
    ASSERT_TRUE(platform::write_file(home / "secret", "s").ok());
    ASSERT_TRUE(platform::write_file(home / "plain", "p").ok());
    const fs::path folder = dir.path() / "kept" / "golden_x";
    const std::vector<fs::path> homes{home};
    // What report.txt held when the copy of the home began; the copy is refused "secret".
    std::optional<std::string> report_at_copy;
    std::string line;
    {
        const test_support::FakeOpenat fake([&](std::string_view name) -> std::optional<int> {
            if (!report_at_copy) report_at_copy = content(folder / "report.txt");
            return name == "secret" ? std::optional<int>(EACCES) : std::nullopt;
        });
        line = golden::write_kept_files({dir.path() / "kept"}, "golden_x", {}, homes, {}, "the report\n");
    }
    const std::string shown = folder.string();
    EXPECT_EQ(report_at_copy, "the report\nfiles of this test partly kept in " + shown + ": the keeping did not end\n");
    EXPECT_EQ(line, "files of this test partly kept in " + shown +
                        ": home/secret: Permission denied (os error 13); 1 entry left out, see left_out.txt\n");
    EXPECT_EQ(content(folder / "report.txt"), "the report\n" + line);
    EXPECT_EQ(content(folder / "left_out.txt"),
              "what this folder does not hold of the test, and why:\n"
              "home/secret: not kept: Permission denied (os error 13)\n");
    EXPECT_EQ(content(folder / "home" / "plain"), "p");
}

// A line feed in a name would make two lines of one: names are escaped as
// the failure text escapes them (after the one conversion of a path to
// text, which makes bytes that are not UTF-8 U+FFFD).
TEST(KeptFilesPosix, LeftOutNamesAreEscaped) {
    const platform::TempDir dir = test_support::scratch_dir();
    const fs::path home = dir.path() / "home";
    fs::create_directories(home);
    ASSERT_EQ(::mkfifo((home / "a\nb\x01\xff").c_str(), 0600), 0);
    const fs::path folder = dir.path() / "kept" / "golden_x";
    const std::vector<fs::path> homes{home};
    const std::string line = golden::write_kept_files({dir.path() / "kept"}, "golden_x", {}, homes, {}, "r\n");
    EXPECT_EQ(line, "files of this test partly kept in " + folder.string() + ": 1 entry left out, see left_out.txt\n");
    EXPECT_EQ(content(folder / "left_out.txt"),
              "what this folder does not hold of the test, and why:\n"
              "home/a\\nb\\x01\xEF\xBF\xBD: not kept: a named pipe, neither a file, a folder nor a link\n");
}

}  // namespace
