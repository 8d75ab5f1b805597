// Approved-text comparison: the baseline files, their one update variable and
// the normalisers that take out what changes from run to run.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/fs/files.hpp"
#include "support/approval.hpp"
#include "support/env_scope.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;

class Approval : public testing::Test {
protected:
    // Whatever the run's own setting, these tests choose the mode themselves.
    ScopedEnv mode_{"GOLDEN_UPDATE_BASELINES", std::nullopt};
    platform::TempDir dir_ = test_support::scratch_dir();
    fs::path file_ = dir_.path() / "case.txt";
};

TEST_F(Approval, TheSameTextPassesAndAnyDifferenceFails) {
    ASSERT_TRUE(platform::write_file(file_, "status: 0\n--- stdout ---\nok\n").ok());
    test_support::expect_approved(file_, "status: 0\n--- stdout ---\nok\n");
    EXPECT_NONFATAL_FAILURE(test_support::expect_approved(file_, "status: 0\n--- stdout ---\nok"),
                            "GOLDEN_UPDATE_BASELINES=1 rewrites it");
    EXPECT_EQ(platform::read_file(file_).value(), "status: 0\n--- stdout ---\nok\n");
}

TEST_F(Approval, AMissingFileFailsAndShowsTheRun) {
    EXPECT_NONFATAL_FAILURE(test_support::expect_approved(file_, "what the run gave"), "what the run gave");
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(Approval, OnlyTheValueOneRewritesTheFile) {
    ASSERT_TRUE(platform::write_file(file_, "old").ok());
    for (const char* value : {"0", "", "yes", "true"}) {
        const ScopedEnv mode("GOLDEN_UPDATE_BASELINES", value);
        EXPECT_NONFATAL_FAILURE(test_support::expect_approved(file_, "new"), "approved text");
        EXPECT_EQ(platform::read_file(file_).value(), "old") << value;
    }
    const ScopedEnv mode("GOLDEN_UPDATE_BASELINES", "1");
    test_support::expect_approved(file_, "new");
    EXPECT_EQ(platform::read_file(file_).value(), "new");
    test_support::expect_approved(dir_.path() / "made.txt", "made");
    EXPECT_EQ(platform::read_file(dir_.path() / "made.txt").value(), "made");
}

TEST(Normalisers, TakeOutWhatChangesFromRunToRun) {
    const std::string report =
        "test thread golden_setup (81234) failed a check at /src/tests/golden_drel.cpp:12:5:\n"
        "test thread golden_deliver (7) failed a check at /src/tests/golden_drel.cpp:40:5:\n"
        "test result: FAILED. 7 passed; 2 failed; finished in 12.07s\n";
    namespace ts = test_support;
    EXPECT_EQ(ts::normalise(report, {ts::thread_ids(), ts::elapsed_time(),
                                     ts::path_as("/src/tests/golden_drel.cpp", "<golden_drel.cpp>")}),
              "test thread golden_setup (<tid>) failed a check at <golden_drel.cpp>:12:5:\n"
              "test thread golden_deliver (<tid>) failed a check at <golden_drel.cpp>:40:5:\n"
              "test result: FAILED. 7 passed; 2 failed; finished in <time>s\n");
    EXPECT_EQ(ts::normalise("\x1b[31mFAILED\x1b[0m", {ts::visible_escapes()}), "<ESC>[31mFAILED<ESC>[0m");
    EXPECT_EQ(ts::normalise(report, {}), report);
}

}  // namespace
