/*
 * Checks how a run's output is compared with a golden that holds placeholders such as [HOME], the
 * wildcard [..] within a line and a line of three dots for any lines, and how a golden is
 * rewritten when the output changes. Two tables drive redacted_match and updated_golden, and a
 * last test calls redact alone. All of them draw on the two constant sets of values defined first.
 * The update test feeds each rewritten golden back to redacted_match, so the two functions are
 * held to agree.
 */
#include <gtest/gtest.h>

#include "golden/redaction.hpp"
#include "support/case_name.hpp"

namespace {

using golden::Redactions;

// The temporary folder holds the home, which holds VUSK_HOME: values that overlap.
const Redactions redactions = {
    {"[HOME]", "/tmp/.tmpAB12"},
    {"[VUSK_HOME]", "/tmp/.tmpAB12/.vusk"},
    {"[TMP]", "/tmp"},
    {"[ROOT]", "/build"},
    {"[DREL]", "/build/target/debug/drel.exe"},
};
// A Windows run: its values hold backslashes.
const Redactions windows_redactions = {
    {"[HOME]", "C:\\users\\me\\Temp\\.tmpAB12"},
    {"[TMP]", "C:\\users\\me\\Temp"},
};

struct MatchCase {
    const char* name;
    std::string golden;
    std::string actual;
    bool matches;
    // Last, with a default, so that a row can leave it out; only the Windows rows name the other
    // set. It is a pointer to a constant of this file, which outlives the rows.
    const Redactions* with = &redactions;
};

class RedactedMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(RedactedMatch, TakesPlaceholdersAndWildcardsWhereTheyStand) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(golden::redacted_match(c.golden, c.actual, *c.with), c.matches)
        << "golden:\n" << c.golden << "\nactual:\n" << c.actual;
}

// A value counts only where a whole path part starts and ends: /builds/x does not hold [ROOT]. A
// period after it may end a sentence, but in .tmpAB12.x it continues the name. Wildcards have to
// try again after a false start: for [..]b against abab, stopping at the first b leaves ab over,
// so the wildcard must take aba.
INSTANTIATE_TEST_SUITE_P(
    Cases, RedactedMatch,
    testing::Values(
        MatchCase{"same text", "a\nb\n", "a\nb\n", true},
        MatchCase{"other text", "a\nb\n", "a\nc\n", false},
        MatchCase{"no final line feed against one", "a", "a\n", false},
        MatchCase{"empty against empty", "", "", true},
        MatchCase{"home", "no folder [HOME]/x\n", "no folder /tmp/.tmpAB12/x\n", true},
        MatchCase{"home with back slashes printed", "no folder [HOME]/x\n", "no folder \\tmp\\.tmpAB12\\x\n", true},
        MatchCase{"windows home printed with forward slashes", "at [HOME]\\qorm\n",
                  "at C:/users/me/Temp/.tmpAB12/qorm\n", true, &windows_redactions},
        MatchCase{"windows home printed with both", "at [HOME]/qorm\n", "at C:\\users/me\\Temp/.tmpAB12\\qorm\n",
                  true, &windows_redactions},
        MatchCase{"placeholder for another home", "[HOME]\n", "/tmp/.tmpZZ99\n", false},
        MatchCase{"placeholder inside a longer name", "[ROOT]s/x\n", "/builds/x\n", false},
        MatchCase{"value after a glob is no path start", "!**[ROOT]\n", "!**/build\n", false},
        MatchCase{"value after a quote", "'[ROOT]'\n", "'/build'\n", true},
        MatchCase{"value before a sentence's period", "in [HOME].\n", "in /tmp/.tmpAB12.\n", true},
        MatchCase{"value before a name's period", "[HOME].x\n", "/tmp/.tmpAB12.x\n", false},
        MatchCase{"overlapping: the longer value", "[VUSK_HOME]/qorm\n", "/tmp/.tmpAB12/.vusk/qorm\n", true},
        MatchCase{"overlapping: the shorter value and the rest", "[HOME]/.vusk/qorm\n", "/tmp/.tmpAB12/.vusk/qorm\n",
                  true},
        MatchCase{"overlapping: the temporary folder and the rest", "[TMP]/.tmpAB12\n", "/tmp/.tmpAB12\n", true},
        MatchCase{"tool within the root", "[ROOT]/target/debug/drel.exe [DREL]\n",
                  "/build/target/debug/drel.exe /build/target/debug/drel.exe\n", true},
        MatchCase{"unknown placeholder is text", "[NOPE]\n", "[NOPE]\n", true},
        MatchCase{"any text within a line", "took [..] ms\n", "took 12 ms\n", true},
        MatchCase{"any text, empty", "took [..]ms\n", "took ms\n", true},
        MatchCase{"any text never takes a line feed", "a[..]b\n", "a\nb\n", false},
        MatchCase{"two wildcards and a placeholder", "[..] at [HOME]: [..]\n", "error at /tmp/.tmpAB12: gone\n", true},
        MatchCase{"wildcard then literal that comes twice", "[..]b\n", "abab\n", true},
        MatchCase{"any lines at the start", "...\nlast\n", "one\ntwo\nlast\n", true},
        MatchCase{"any lines at the end", "first\n...\n", "first\ntwo\nthree\n", true},
        MatchCase{"any lines at the end without a line feed", "first\n...", "first\ntwo\n", true},
        MatchCase{"any lines, none", "first\n...\nlast\n", "first\nlast\n", true},
        MatchCase{"any lines in the middle, the line after differs", "first\n...\nlast\n", "first\nx\nlost\n",
                  false},
        MatchCase{"any lines twice", "...\nmid\n...\n", "a\nmid\nb\nmid\n", true},
        MatchCase{"any lines cannot stand in a line", "a ...\n", "a b\n", false},
        MatchCase{"only any lines against nothing", "...\n", "", true}),
    test_support::CaseName());

// The old golden may be empty, which stands for a file that is new; the last field is the whole
// text expected to be written.
struct UpdateCase {
    const char* name;
    std::string old_golden;
    std::string actual;
    std::string written;
};

class UpdatedGolden : public testing::TestWithParam<UpdateCase> {};

// Lines of the old golden that still match keep their wildcards and placeholders, and the other
// lines are taken from the output with its values redacted.
TEST_P(UpdatedGolden, KeepsWhatStillMatchesAndRedactsTheRest) {
    const UpdateCase& c = GetParam();
    const std::string written = golden::updated_golden(c.old_golden, c.actual, redactions);
    EXPECT_EQ(written, c.written);
    // Whatever it writes, the next run of the same output passes.
    EXPECT_TRUE(golden::redacted_match(written, c.actual, redactions)) << written;
}

// In the row "any lines keep covering what they cover", the dots still stand for x and y, and only
// the line after them is replaced. In the last row the dots have to go: the output ends in new
// without a line feed, and a line of dots after it would ask for one.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdatedGolden,
    testing::Values(
        UpdateCase{"new file: the values become placeholders", "",
                   "home /tmp/.tmpAB12\nstate /tmp/.tmpAB12/.vusk/q\ntool /build/target/debug/drel.exe\n",
                   "home [HOME]\nstate [VUSK_HOME]/q\ntool [DREL]\n"},
        UpdateCase{"a value at no path boundary stays", "", "!**/build /buildings\n", "!**/build /buildings\n"},
        UpdateCase{"still matching: unchanged", "took [..] ms\n...\n", "took 3 ms\nmore\n", "took [..] ms\n...\n"},
        UpdateCase{"a wildcard kept beside a changed line", "took [..] ms\nold end\n", "took 5 ms\nnew end\n",
                   "took [..] ms\nnew end\n"},
        UpdateCase{"a changed line takes the place of the old", "a\nERR old\nz\n", "a\nERR new\nz\n",
                   "a\nERR new\nz\n"},
        UpdateCase{"any lines keep covering what they cover", "...\nERR old\n", "x\ny\nERR new\n",
                   "...\nERR new\n"},
        UpdateCase{"any lines at the end, a line added before", "head\n...\n", "new\nhead\nrest\n",
                   "new\nhead\n...\n"},
        UpdateCase{"a line removed", "a\nb\nc\n", "a\nc\n", "a\nc\n"},
        UpdateCase{"the old placeholder form is kept where it matches", "[HOME]/.vusk/x\nold\n",
                   "/tmp/.tmpAB12/.vusk/x\nnew\n", "[HOME]/.vusk/x\nnew\n"},
        UpdateCase{"a final line feed lost", "a\nb\n", "a\nb", "a\nb"},
        UpdateCase{"any lines after a last line without its line feed", "a\nold\n...\n", "a\nnew", "a\nnew"}),
    test_support::CaseName());

TEST(Redact, WritesTheLongestValueWhereValuesOverlap) {
    // Three values start at the same place in the first path. Taking the shortest would give
    // [TMP]/.tmpAB12/.vusk, so the longest has to win.
    EXPECT_EQ(golden::redact("/tmp/.tmpAB12/.vusk /tmp/.tmpAB12 /tmp/other", redactions),
              "[VUSK_HOME] [HOME] [TMP]/other");
    // The rest of the path is written with forward slashes, as on every system.
    EXPECT_EQ(golden::redact("at C:/users/me/Temp/.tmpAB12\\a\\b c\\d", windows_redactions), "at [HOME]/a/b c\\d");
}

}  // namespace
