// The homes' folder against the kept folder: refused only where a test's
// kept folder, removed or replaced when that test runs, would hold the homes.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "golden/run_check.hpp"
#include "harness/base/test_entry.hpp"
#include "support/case_name.hpp"
#include "platform/text/text.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

// Only the name is filled in and the rest of the entry keeps its defaults, as the expected results
// here turn on names alone.
harness::TestEntry entry(std::string_view name) {
    harness::TestEntry test;
    test.name = name;
    return test;
}

// The table makes a folder on disk for golden_setup and none for golden_deliver, so one name
// covers folders that exist and the other a folder still to be made.
const harness::TestEntry registry[] = {entry("golden_deliver"), entry("golden_setup")};

struct PlaceCase {
    const char* name;
    const char* homes;  // below the scratch folder, whose "kept" is the kept folder
    bool refused;
    // Null in the rows that need no link; those use `homes` as the table spells it.
    const char* link_to = nullptr;  // `homes` made a link to this folder first
};

// Carries one row to each test, so a skip for want of links ends that row alone.
class HomesAgainstKept : public testing::TestWithParam<PlaceCase> {};

TEST_P(HomesAgainstKept, AreRefusedOnlyInATestsKeptFolder) {
    const PlaceCase& c = GetParam();
    const platform::TempDir dir = test_support::scratch_dir();
    const fs::path kept = dir.path() / "kept";
    // These exist before the check so that the link has a target and "kept/tmp/.." can be walked
    // on disk.
    fs::create_directories(kept / "golden_setup" / "deep");
    fs::create_directories(kept / "tmp");
    const fs::path homes = dir.path() / c.homes;
    if (c.link_to) {
        std::error_code ec;
        fs::create_directory_symlink(dir.path() / c.link_to, homes, ec);
        if (ec) GTEST_SKIP() << "no link here: " << ec.message();
    }
    // "TMPDIR" is the variable the homes' folder is said to come from; it shows in the refusal's
    // wording, which a test below compares.
    const platform::Status checked =
        golden::check_homes_outside_kept(golden::KeptPlace{kept}, {homes, "TMPDIR"}, registry);
    EXPECT_EQ(checked.ok(), !c.refused) << (checked ? "" : checked.error().message());
}

// The rows work in pairs around the rule. "kept/golden_deliver/tmp" is refused although nothing is
// there yet, since golden_deliver is in the registry, while "kept/tmp" exists and passes, since no
// entry is called tmp. "kept_too" begins with the same letters as "kept", so comparing paths as
// plain text would wrongly take it for a folder inside.
INSTANTIATE_TEST_SUITE_P(
    Table, HomesAgainstKept,
    testing::Values(PlaceCase{"a test's kept folder", "kept/golden_setup", true},
                    PlaceCase{"inside a test's kept folder", "kept/golden_setup/deep", true},
                    PlaceCase{"a test's kept folder by a longer way", "kept/tmp/../golden_setup", true},
                    PlaceCase{"a link to a test's kept folder", "link", true, "kept/golden_setup"},
                    PlaceCase{"not yet made in a test's kept folder", "kept/golden_deliver/tmp", true},
                    PlaceCase{"the kept folder itself", "kept", false},
                    PlaceCase{"a folder in it no test is named after", "kept/tmp", false},
                    PlaceCase{"above the kept folder", ".", false},
                    PlaceCase{"beside it", "kept_too", false}),
    test_support::CaseName{});

// The two cases differ in each part that the wording depends on: homes exactly at the test's
// folder ("that is where") or below it ("that is inside"), a variable's name or none, and a kept
// place with or without the zip path, which decides the variable blamed for it.
TEST(HomesAgainstKept, TheRefusalNamesBothFoldersAndTheirVariables) {
    const fs::path kept = "/x";
    // Built through the path type because the separator before golden_setup is the platform's own.
    const std::string setup_folder = platform::path_to_utf8(kept / "golden_setup");
    const struct {
        golden::KeptPlace place;
        golden::HomesFolder homes;
        std::string message;
    } cases[] = {
        {{kept}, {"/x/golden_setup", "TMPDIR"},
         "TMPDIR is set to \"/x/golden_setup\", but that is where golden_setup keeps its files when it fails "
         "(GOLDEN_ARTIFACTS is set to \"/x\"): each run of golden_setup removes or replaces that folder, and with "
         "it the sandbox homes made there; set TMPDIR to a folder outside \"/x\", or GOLDEN_ARTIFACTS to another "
         "folder"},
        // Bazel's folders, and the system's own temporary folder that no variable names.
        {{kept, "bazel-testlogs/x/test.outputs/outputs.zip"}, {"/x/golden_setup/tmp", std::nullopt},
         "the system's temporary folder is \"/x/golden_setup/tmp\", but that is inside \"" + setup_folder + "\", where "
         "golden_setup keeps its files when it fails (TEST_UNDECLARED_OUTPUTS_DIR is set to \"/x\"): each run of "
         "golden_setup removes or replaces that folder, and with it the sandbox homes made there; set the "
         "temporary folder to a folder outside \"/x\", or TEST_UNDECLARED_OUTPUTS_DIR to another folder"},
    };
    for (const auto& c : cases) {
        const platform::Status checked = golden::check_homes_outside_kept(c.place, c.homes, registry);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().message(), c.message);
    }
}

// The homes' path is the one refused above; with no kept place there is nothing for it to lie in.
TEST(HomesAgainstKept, NothingKeptRefusesNothing) {
    EXPECT_TRUE(golden::check_homes_outside_kept(std::nullopt, {"/x/golden_setup", "TMPDIR"}, registry));
}

}  // namespace
