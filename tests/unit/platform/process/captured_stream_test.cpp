#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/process/captured_stream.hpp"
#include "platform/process/process.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using platform::CapturedStream;
using platform::SpillFolder;

const fs::path child = CHILD_PROGRAM;

std::size_t entries(const fs::path& folder) {
    std::size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) ++n;
    return n;
}

// A run whose streams pass the threshold gives the same bytes as one held in
// memory, read back whole, in slices across the point where it spilled, and
// compared in chunks; the files live in a folder of their own under the base,
// which goes with the last stream that uses it.
TEST(CapturedStream, ARunPastTheThresholdKeepsEveryByteInItsFolder) {
    const platform::TempDir base = test_support::scratch_dir();
    const std::string blocks = std::to_string(2 * platform::spill_threshold / 4096);
    platform::Command held_run(child);
    held_run.arg("flood").arg(blocks);
    auto held = platform::run_command(held_run);
    ASSERT_TRUE(held) << held.error().diagnostic();
    ASSERT_TRUE(held.value().stdout_bytes.held());
    const std::string expected = held.value().stdout_bytes.text();
    {
        platform::Command spilled_run = held_run;
        spilled_run.spill = std::make_shared<SpillFolder>(base.path());
        auto spilled = platform::run_command(spilled_run);
        ASSERT_TRUE(spilled) << spilled.error().diagnostic();
        spilled_run.spill.reset();
        const CapturedStream out = spilled.value().stdout_bytes;
        ASSERT_TRUE(out.spilled());
        EXPECT_FALSE(out.held());
        EXPECT_EQ(out.file()->parent_path().parent_path(), base.path());
#ifndef _WIN32
        // What the tool wrote is for the suite's user alone.
        EXPECT_EQ(fs::status(out.file()->parent_path()).permissions() & (fs::perms::group_all | fs::perms::others_all),
                  fs::perms::none);
#endif
        EXPECT_EQ(out.size(), expected.size());
        EXPECT_EQ(out.whole().value(), expected);
        EXPECT_TRUE(out.equals(expected).value());
        EXPECT_FALSE(out.equals(expected.substr(0, expected.size() - 1) + "!").value());
        const std::size_t across = platform::spill_threshold - 10;
        EXPECT_EQ(out.read(across, 20).value(), expected.substr(across, 20));
        EXPECT_EQ(out.read(expected.size() - 5, 100).value(), expected.substr(expected.size() - 5));
        EXPECT_TRUE(spilled.value().stderr_bytes.equals(held.value().stderr_bytes.text()).value());
        EXPECT_EQ(entries(base.path()), 3u) << "the folder and a file for each stream";
    }
    EXPECT_EQ(entries(base.path()), 0u) << "nothing is left once the streams are gone";
}

// A token is found where it lies across the border of two chunks, and not
// found where it is not; a small stream never makes the folder.
TEST(CapturedStream, SearchesAcrossChunksAndSpillsOnlyPastTheThreshold) {
    const platform::TempDir base = test_support::scratch_dir();
    const auto folder = std::make_shared<SpillFolder>(base.path());
    CapturedStream small(folder);
    ASSERT_TRUE(small.append("READY:testid\n"));
    EXPECT_FALSE(small.spilled());
    EXPECT_FALSE(folder->made());

    CapturedStream big(folder);
    ASSERT_TRUE(big.append(std::string(platform::stream_chunk - 3, 'a')));
    ASSERT_TRUE(big.append("READY:testid"));
    ASSERT_TRUE(big.append(std::string(platform::spill_threshold, 'b')));
    ASSERT_TRUE(big.spilled());
    EXPECT_TRUE(big.contains("READY:testid").value());
    EXPECT_TRUE(big.contains("aREADY").value());
    EXPECT_FALSE(big.contains("READY:other").value());
    EXPECT_FALSE(big.contains("ba").value());
}

// A stream that cannot go on in a file is an error of the run, not a run
// that seems to have printed less.
TEST(CapturedStream, AFolderThatCannotBeMadeFailsTheRun) {
    const platform::TempDir base = test_support::scratch_dir();
    platform::Command run(child);
    run.arg("flood").arg(std::to_string(2 * platform::spill_threshold / 4096));
    run.spill = std::make_shared<SpillFolder>(base.path() / "missing");
    const auto result = platform::run_command(run);
    ASSERT_FALSE(result) << "a run of " << result.value().stdout_bytes.size() << " bytes";
    EXPECT_EQ(result.error().kind(), platform::ErrorKind::not_found) << result.error().diagnostic();
}

}  // namespace
