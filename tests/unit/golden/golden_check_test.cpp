// What the checks of a judged run show beside their first lines: the end of a
// stream as the text view shows it, and a short listing of the sandbox home.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "golden/golden_check.hpp"
#include "platform/fs/files.hpp"
#include "platform/text/text.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

TEST(StreamTail, LastLinesEscapedAsTheTextViewShowsThem) {
    const struct {
        const char* label;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"empty", "", "err: (empty)\n"},
        {"one line without its line feed", "oops", "err (1 line):\n| oops\n"},
        {"an empty line in between", "a\n\nb\n", "err (3 lines):\n| a\n|\n| b\n"},
        {"control bytes and bytes that are not UTF-8", "\x1b[31mred\tcaf\xE9\r\n",
         "err (1 line):\n| \\x1B[31mred\\tcaf\\xE9\\r\n"},
        {"more lines than shown", "1\n2\n3\n4\n5\n", "err (the last 3 of 5 lines):\n| 3\n| 4\n| 5\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(golden::stream_tail("err", c.bytes, 3), c.shown) << c.label;
}

TEST(StreamTail, AHugeLineIsShownInPart) {
    const std::string shown = golden::stream_tail("err", std::string(1 << 20, 'x'), 3);
    EXPECT_LT(shown.size(), 1000u);
    EXPECT_TRUE(shown.starts_with("err (1 line):\n| xxx")) << shown.substr(0, 40);
}

// A stream that went on in a file shows the same end as the same bytes held
// in memory: the lines are counted in chunks and the last ones read from its end.
TEST(StreamTail, AStreamInAFileEndsAsTheSameBytesInMemory) {
    const platform::TempDir dir = test_support::scratch_dir();
    const auto folder = std::make_shared<platform::SpillFolder>(dir.path());
    const std::string lines(platform::spill_threshold, '\n');
    // `same`: as in memory; else a last line longer than what is read of the
    // end, shown from where the read began.
    const struct {
        const char* label;
        std::string bytes;
        bool same;
    } cases[] = {
        {"empty lines, then the last ones", lines + "4\n5\nlast\n", true},
        {"no line feed at the end", lines + "almost\nthe end", true},
        {"one line longer than what is read of the end", std::string(platform::spill_threshold + 5, 'x') + "\n", false},
    };
    for (const auto& c : cases) {
        platform::CapturedStream stream(folder);
        ASSERT_TRUE(stream.append(c.bytes));
        ASSERT_TRUE(stream.spilled()) << c.label;
        const std::string shown = golden::stream_tail("err", stream, 3);
        if (c.same)
            EXPECT_EQ(shown, golden::stream_tail("err", c.bytes, 3)) << c.label;
        else
            EXPECT_TRUE(shown.starts_with("err (1 line):\n| xxx")) << c.label << ": " << shown.substr(0, 80);
    }
}

TEST(FolderListing, FirstEntriesInByteOrderThenHowManyMore) {
    const platform::TempDir dir = test_support::scratch_dir();
    EXPECT_EQ(golden::folder_listing(dir.path(), 5), "  (nothing)\n");

    fs::create_directories(dir.path() / ".vusk" / "qorm");
    ASSERT_TRUE(platform::write_file(dir.path() / "b.txt", "").ok());
    // An invisible character, escaped so that the name reads as it is.
    ASSERT_TRUE(platform::write_file(dir.path() / ".vusk" / "qorm" / platform::path_from_utf8("zero\xE2\x80\x8B" "width"), "").ok());
    EXPECT_EQ(golden::folder_listing(dir.path(), 5), "  .vusk/\n  .vusk/qorm/\n  .vusk/qorm/zero\\u{200B}width\n  b.txt\n");

    for (const char* name : {"c1", "c2", "c3"}) ASSERT_TRUE(platform::write_file(dir.path() / name, "").ok());
    EXPECT_EQ(golden::folder_listing(dir.path(), 5),
              "  .vusk/\n  .vusk/qorm/\n  .vusk/qorm/zero\\u{200B}width\n  b.txt\n  c1\n  ... and 2 more entries\n");
}

TEST(FolderListing, ALinkIsShownWithItsTargetAndNotFollowed) {
    const platform::TempDir dir = test_support::scratch_dir();
    const platform::TempDir outside = test_support::scratch_dir();
    ASSERT_TRUE(platform::write_file(outside.path() / "secret", "").ok());
    std::error_code ec;
    fs::create_directory_symlink(outside.path(), dir.path() / "away", ec);
    if (ec) GTEST_SKIP() << "no links here: " << ec.message();
    EXPECT_EQ(golden::folder_listing(dir.path(), 5), "  away -> " + outside.path().generic_string() + "\n");
}

}  // namespace
