// Files written piece by piece: every write and the close report the system's own error.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/fs/files.hpp"
#include "platform/fs/output_file.hpp"
#include "platform/fs/temp_dir.hpp"

namespace platform {
namespace {

// The old text has 25 bytes and the new pieces 9 + 12 = 21, so a create that did not empty the
// file would leave "t go" at the end.
TEST(OutputFile, CreatesEmptiesAndWritesPieces) {
    auto dir = TempDir::create();
    ASSERT_TRUE(dir) << dir.error().diagnostic();
    const auto path = dir.value().path() / "log.txt";
    ASSERT_TRUE(write_file(path, "old contents that must go"));
    {
        auto file = OutputFile::create(path);
        ASSERT_TRUE(file) << file.error().diagnostic();
        ASSERT_TRUE(file.value().write("ok alpha\n"));
        // An empty piece is a success that adds nothing, not an error or an end.
        ASSERT_TRUE(file.value().write(""));
        ASSERT_TRUE(file.value().write("failed beta\n"));
        // Closed by hand, before the file is read back, so that a failure of the close itself is
        // seen.
        ASSERT_TRUE(file.value().close());
    }
    auto text = read_file(path);
    ASSERT_TRUE(text);
    EXPECT_EQ(text.value(), "ok alpha\nfailed beta\n");
}

// The parent folder is not made on the way. The error must also carry a system code, beside its
// kind.
TEST(OutputFile, CreateInAMissingFolderNamesTheSystemError) {
    auto dir = TempDir::create();
    ASSERT_TRUE(dir);
    auto file = OutputFile::create(dir.value().path() / "missing" / "log.txt");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().kind(), ErrorKind::not_found) << file.error().diagnostic();
    EXPECT_TRUE(file.error().os_code().has_value());
}

namespace fs = std::filesystem;

// Searches subfolders too, since a temporary lies beside the file it will replace, which may be
// below `folder`. The checks that expect none rest on temporaries ending in ".tmp"; with another
// ending they would pass without testing anything.
bool has_temporaries(const fs::path& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".tmp") return true;
    return false;
}

// The name holds a whole file or none: what an earlier run left goes at
// once, the new bytes arrive only with the commit, and nothing is made
// before the first bytes come.
TEST(PlacedFile, AppearsWholeOrNotAtAllAndMakesNothingBeforeItsBytes) {
    auto dir = TempDir::create();
    ASSERT_TRUE(dir);
    const fs::path path = dir.value().path() / "test.xml";
    ASSERT_TRUE(write_file(path, "an earlier run's"));
    {
        auto placed = PlacedFile::prepare(path);
        ASSERT_TRUE(placed) << placed.error().diagnostic();
        // Preparing alone takes the earlier file away, before any write.
        EXPECT_FALSE(fs::exists(path));
        EXPECT_FALSE(has_temporaries(dir.value().path())) << "made before any bytes came";
        ASSERT_TRUE(placed.value().write("<whole/>"));
        // The bytes written so far are not under the final name; only the commit puts them there.
        EXPECT_FALSE(fs::exists(path));
        ASSERT_TRUE(placed.value().commit());
    }
    EXPECT_EQ(read_file(path).value(), "<whole/>");
    EXPECT_FALSE(has_temporaries(dir.value().path()));
    {
        // This second prepare removes the "<whole/>" committed above. Dropping the object without
        // a commit does not bring it back, so the name ends up empty and the temporary goes as
        // well.
        auto placed = PlacedFile::prepare(path);
        ASSERT_TRUE(placed);
        ASSERT_TRUE(placed.value().write("<cut"));
    }  // dropped uncommitted
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(has_temporaries(dir.value().path()));
}

// A name that is a link: the file it leads to is replaced, beside itself,
// and the link stays; that file is never emptied or cut in place.
TEST(PlacedFile, ThroughALinkReplacesTheFileItLeadsTo) {
    struct Case {
        const char* label;
        const char* link_target;  // relative to the link's folder
        bool target_there;
    };
    const Case cases[] = {
        {"a link to a file", "real/test.xml", true},
        {"a link to a missing file", "real/test.xml", false},
        {"a link to a link", "second", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto dir = TempDir::create();
        ASSERT_TRUE(dir);
        const fs::path root = dir.value().path();
        fs::create_directories(root / "real");
        fs::create_directories(root / "links");
        if (c.target_there) {
            ASSERT_TRUE(write_file(root / "real" / "test.xml", "an earlier run's"));
        }
        std::error_code ec;
        // Made in every case, though only the last one passes through it. Its failure means the
        // system grants no links and skips the test; a failure of the next link, after this one
        // worked, is a real error.
        fs::create_symlink("../real/test.xml", root / "links" / "second", ec);
        if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
        // Targets resolve from the folder of the link, hence the "../". In the last case
        // links/test.xml leads to ../links/second, which leads to ../real/test.xml. The
        // std::string makes the comparison one of text, not of pointers.
        fs::create_symlink(std::string("../") + (c.link_target == std::string("second") ? "links/second" : c.link_target),
                           root / "links" / "test.xml", ec);
        ASSERT_FALSE(ec) << ec.message();
        const fs::path link = root / "links" / "test.xml";
        {
            auto placed = PlacedFile::prepare(link);
            ASSERT_TRUE(placed) << placed.error().diagnostic();
            EXPECT_FALSE(fs::exists(root / "real" / "test.xml")) << "the earlier file is still there";
            ASSERT_TRUE(placed.value().write("<whole/>"));
            // Asked only after a write, as no temporary exists before one. fs::equivalent compares
            // the folders themselves, so a different spelling of the same path still matches.
            EXPECT_TRUE(fs::equivalent(placed.value().temporary().parent_path(), root / "real"));
            EXPECT_FALSE(fs::exists(root / "real" / "test.xml")) << "written in place";
            ASSERT_TRUE(placed.value().commit());
        }
        // A commit that replaced the name it was given, not the file at the end of the links,
        // would leave a regular file here.
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(read_file(root / "real" / "test.xml").value(), "<whole/>");
        EXPECT_FALSE(has_temporaries(root));
    }
}

TEST(NullDevice, TakesWritesAndReadsAsEmpty) {
    std::FILE* out = std::fopen(null_device(), "wb");
    ASSERT_NE(out, nullptr) << null_device();
    EXPECT_GE(std::fputs("swallowed", out), 0);
    EXPECT_EQ(std::fclose(out), 0);
    std::FILE* in = std::fopen(null_device(), "rb");
    ASSERT_NE(in, nullptr) << null_device();
    EXPECT_EQ(std::fgetc(in), EOF);
    std::fclose(in);
}

// /dev/full opens normally and fails each write with ENOSPC, 28 on Linux. The error must come from
// write itself, not wait for the close, so these few bytes may not merely sit in a buffer.
TEST(OutputFile, AFullDeviceGivesTheSystemsMessage) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    auto file = OutputFile::create("/dev/full");
    ASSERT_TRUE(file) << file.error().diagnostic();
    const Status written = file.value().write("ok golden_setup\n");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().display(), "No space left on device (os error 28)");
}

}  // namespace
}  // namespace platform
