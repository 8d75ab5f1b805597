// The usage text of -h / --help: every option and variable named, and the
// explanations still readable once filled into lines.

#include <gtest/gtest.h>

#include <string>

#include "harness/cli/usage.hpp"

namespace harness {
namespace {

// The usage text with its lines joined, so that wrapped phrases can be found.
std::string joined_usage() {
    std::string text;
    // Remembers that blanks were seen without writing them yet. A run of spaces and line breaks
    // thus becomes a single space, and blanks at the end are dropped because no later character
    // brings them out.
    bool space = false;
    for (char c : usage_text("golden_drel")) {
        if (c == ' ' || c == '\n') {
            space = true;
            continue;
        }
        if (space && !text.empty()) text += ' ';
        space = false;
        text += c;
    }
    return text;
}

// The rule is searched for right after each variable's name, so the wording has to be the same for
// all three. The joined text is used because the phrase may be wrapped across lines.
TEST(UsageText, GivesTheOneSwitchRuleForEachSwitchVariable) {
    const std::string text = joined_usage();
    const std::string rule = "set to any value other than \"0\" (an empty value included)";
    for (const char* phrase :
         {"GOLDEN_EXPERIMENTAL is ", "GOLDEN_NOCAPTURE ", "GOLDEN_BACKTRACE "})
        EXPECT_NE(text.find(phrase + rule), std::string::npos) << phrase << "\n" << text;
}

// Positions are taken from the unjoined text, where the line break before "Filters:" and the
// indent before the option tell a heading or entry from a mention in a sentence. The defaults are
// looked up in the joined text, as they may be split by wrapping.
TEST(UsageText, ListsEnsureTimeAmongTheExperimentalOptionsWithItsVariables) {
    const std::string text = usage_text("golden_drel");
    const auto experimental = text.find("Experimental options");
    const auto filters = text.find("\nFilters:");
    // If the option is missing, find gives npos, the largest value, and the comparison with
    // filters below fails.
    const auto ensure = text.find("    --ensure-time");
    ASSERT_NE(experimental, std::string::npos);
    EXPECT_TRUE(ensure > experimental && ensure < filters) << text;
    const std::string joined = joined_usage();
    for (const char* setting : {"GOLDEN_TEST_TIME_UNIT (default 50,100)",
                                "GOLDEN_TEST_TIME_INTEGRATION (default 500,1000)",
                                "GOLDEN_TEST_TIME_DOC (default 500,1000)"})
        EXPECT_NE(joined.find(setting), std::string::npos) << setting;
}

// The program is shown exactly as passed, directory and extension included. Some search words
// carry a trailing character to stay distinct: "--test " with its space cannot be satisfied by
// "--test-threads".
TEST(UsageText, StartsWithTheProgramAndNamesEveryOptionAndVariable) {
    const std::string text = usage_text("C:/pkg/golden_drel.exe");
    EXPECT_TRUE(text.starts_with("Usage: C:/pkg/golden_drel.exe [OPTIONS] [FILTERS...]\n"));
    for (const char* word :
         {"--exact", "--skip", "--list", "--test-threads", "--no-capture", "--show-output", "-q,",
          "--quiet", "--format", "--color", "--ignored", "--include-ignored", "--test ", "--bench",
          "--logfile", "--help", "GOLDEN_TEST_THREADS", "GOLDEN_NOCAPTURE", "GOLDEN_BACKTRACE",
          "GOLDEN_EXPERIMENTAL", "GOLDEN_TEST_TIMEOUT", "--fail-fast", "--shuffle-seed", "--report-time",
          "--exclude-should-fail"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    // The older name stays out of the usage text.
    EXPECT_EQ(text.find("--nocapture"), std::string::npos);
}

}  // namespace
}  // namespace harness
