// Two byte strings shown as text and as a line diff: what each kind of
// difference looks like, how long outputs are bounded, and that the diff is
// a correct and shortest one.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/text/text_diff.hpp"
#include "support/case_name.hpp"

namespace platform {
namespace {

// Only a line feed ends a line: the carriage return in "a\r\n" stays with its line, and a lone one
// at the end is a line by itself. Since the line feeds are kept, joining the pieces gives the
// input back.
TEST(SplitLines, EachLineKeepsItsLineFeed) {
    using Lines = std::vector<std::string_view>;
    // Empty text has no lines, not one empty line. In the same way "a\n" is one line, with nothing
    // after its line feed.
    EXPECT_EQ(split_lines(""), Lines{});
    EXPECT_EQ(split_lines("a"), Lines{"a"});
    EXPECT_EQ(split_lines("a\n"), Lines{"a\n"});
    // The outer parentheses keep the macro from taking the commas inside the braces as separators
    // of its own arguments.
    EXPECT_EQ(split_lines("a\n\nb"), (Lines{"a\n", "\n", "b"}));
    EXPECT_EQ(split_lines("a\r\n\r"), (Lines{"a\r\n", "\r"}));
}

struct Visible {
    const char* name;
    std::string line;
    // Counted in shown characters, not bytes: an escape such as \t counts as one, and so does a
    // two-byte UTF-8 character.
    std::size_t width;
    std::string shown;
};

class VisibleLine : public testing::TestWithParam<Visible> {};

TEST_P(VisibleLine, EscapesWhatCannotBeSeen) {
    const Visible& c = GetParam();
    EXPECT_EQ(visible_line(c.line, c.width), c.shown);
}

// The count in a cut line is of input bytes left out. With width 2, a line of three tabs and an x
// shows two tabs and leaves 2 bytes; with width 1, three two-byte characters show one and leave 4.
// The NUL row gives its length, 6, because a string made from the bare literal would end at the
// NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, VisibleLine,
    testing::Values(
        Visible{"plain text", "ID  STATUS ~", 200, "ID  STATUS ~"},
        Visible{"backslash doubled", "C:\\x\\n", 200, "C:\\\\x\\\\n"},
        Visible{"NUL tab CR", std::string("a\0b\tc\r", 6), 200, "a\\0b\\tc\\r"},
        Visible{"other C0 controls and DEL", "\x01\x1B[31m\x7F", 200, "\\x01\\x1B[31m\\x7F"},
        Visible{"UTF-8 kept", "caf\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD", 200,
                "caf\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBD"},
        Visible{"invalid bytes one by one", "\xFF\xC3(\xE2\x82", 200, "\\xFF\\xC3(\\xE2\\x82"},
        Visible{"overlong and surrogate forms", "\xC0\xAF\xED\xA0\x80", 200,
                "\\xC0\\xAF\\xED\\xA0\\x80"},
        Visible{"invisible characters", "\xC2\x85\xEF\xBB\xBF\xE2\x80\x8B\xE2\x80\xAE\xEF\xBF\xBF\xF3\xA0\x81\x81",
                200, "\\u{0085}\\u{FEFF}\\u{200B}\\u{202E}\\u{FFFF}\\u{E0041}"},
        Visible{"exactly as wide as allowed", "abc", 3, "abc"},
        Visible{"cut after width characters", "abcd", 3, "abc... (1 more byte)"},
        Visible{"an escape counts as one character", "\t\t\tx", 2, "\\t\\t... (2 more bytes)"},
        Visible{"a character is never split", "\xC3\xA9\xC3\xA9\xC3\xA9", 1, "\xC3\xA9... (4 more bytes)"}),
    test_support::CaseName());

struct Difference {
    const char* name;
    std::string actual;
    std::string expected;
    // Rows that give {} run with the default limits; the others set just the limits they are about
    // and leave the rest at their defaults.
    DiffLimits limits;
    std::string shown;  // lines joined by line feeds
};

class TextDifference : public testing::TestWithParam<Difference> {};

TEST_P(TextDifference, ShowsBothSidesAndTheirLineDiff) {
    const Difference& c = GetParam();
    // The actual side is passed first, yet the diff reads from expected to actual: a line found
    // only in expected gets a minus, one found only in actual a plus.
    EXPECT_EQ(text_difference(c.actual, c.expected, c.limits), c.shown);
}

// The expected side of several rows below. Each line's text is its own number, so the hunk headers
// can be checked by eye.
const std::string lines_1_to_8 = "1\n2\n3\n4\n5\n6\n7\n8\n";
// Reduces the text part to a line count, such as "... and 4 more lines", so that a row is about
// its diff. An empty side still reads (empty).
constexpr DiffLimits no_text{.text_lines = 0};

INSTANTIATE_TEST_SUITE_P(
    Table, TextDifference,
    testing::Values(
        Difference{"one changed line", "ID\tSTATUS\nbeta-Q8\n", "ID\tSTATUS\nalpha-Q7\n", {},
                   "actual as text:\n| ID\\tSTATUS\n| beta-Q8\n"
                   "expected as text:\n| ID\\tSTATUS\n| alpha-Q7\n"
                   "diff (-expected +actual):\n@@ -1,2 +1,2 @@\n ID\\tSTATUS\n-alpha-Q7\n+beta-Q8"},
        Difference{"inserted line is one added line", "a\nx\nb\nc\n", "a\nb\nc\n", no_text,
                   "actual as text:\n... and 4 more lines\nexpected as text:\n... and 3 more lines\n"
                   "diff (-expected +actual):\n@@ -1,3 +1,4 @@\n a\n+x\n b\n c"},
        Difference{"removed line is one removed line", "a\nb\n", "a\nx\nb\n", no_text,
                   "actual as text:\n... and 2 more lines\nexpected as text:\n... and 3 more lines\n"
                   "diff (-expected +actual):\n@@ -1,3 +1,2 @@\n a\n-x\n b"},
        Difference{"CRLF line ends", "one\r\ntwo\r\n", "one\ntwo\n", {},
                   "actual as text:\n| one\\r\n| two\\r\nexpected as text:\n| one\n| two\n"
                   "diff (-expected +actual):\n@@ -1,2 +1,2 @@\n-one\n-two\n+one\\r\n+two\\r"},
        Difference{"missing final line feed", "one\ntwo", "one\ntwo\n", {},
                   "actual as text:\n| one\n| two\n\\ no line feed at the end\n"
                   "expected as text:\n| one\n| two\n"
                   "diff (-expected +actual):\n@@ -1,2 +1,2 @@\n one\n-two\n+two\n\\ no line feed at the end"},
        Difference{"extra final line feed", "one\ntwo\n", "one\ntwo", {},
                   "actual as text:\n| one\n| two\n"
                   "expected as text:\n| one\n| two\n\\ no line feed at the end\n"
                   "diff (-expected +actual):\n@@ -1,2 +1,2 @@\n one\n-two\n\\ no line feed at the end\n+two"},
        Difference{"extra empty line at the end", "one\n\n", "one\n", {},
                   "actual as text:\n| one\n|\nexpected as text:\n| one\n"
                   "diff (-expected +actual):\n@@ -1,1 +1,2 @@\n one\n+"},
        Difference{"identical but for one trailing byte", "one\ntwo\n!", "one\ntwo\n", {},
                   "actual as text:\n| one\n| two\n| !\n\\ no line feed at the end\n"
                   "expected as text:\n| one\n| two\n"
                   "diff (-expected +actual):\n@@ -1,2 +1,3 @@\n one\n two\n+!\n\\ no line feed at the end"},
        Difference{"invalid UTF-8", "caf\xC3\xA9 \xFF\xC3(\n", "caf\xC3\xA9 (\n", {},
                   "actual as text:\n| caf\xC3\xA9 \\xFF\\xC3(\nexpected as text:\n| caf\xC3\xA9 (\n"
                   "diff (-expected +actual):\n@@ -1,1 +1,1 @@\n-caf\xC3\xA9 (\n+caf\xC3\xA9 \\xFF\\xC3("},
        Difference{"actual empty", "", "no listeners\n", {},
                   "actual as text: (empty)\nexpected as text:\n| no listeners\n"
                   "diff (-expected +actual):\n@@ -1,1 +0,0 @@\n-no listeners"},
        Difference{"expected empty", "x", "", {},
                   "actual as text:\n| x\n\\ no line feed at the end\nexpected as text: (empty)\n"
                   "diff (-expected +actual):\n@@ -0,0 +1,1 @@\n+x\n\\ no line feed at the end"},
        Difference{"changes far apart make two hunks", "x\n2\n3\n4\n5\n6\n7\ny\n", lines_1_to_8, no_text,
                   "actual as text:\n... and 8 more lines\nexpected as text:\n... and 8 more lines\n"
                   "diff (-expected +actual):\n@@ -1,3 +1,3 @@\n-1\n+x\n 2\n 3\n@@ -6,3 +6,3 @@\n 6\n 7\n-8\n+y"},
        Difference{"changes whose context meets make one hunk", "x\n2\n3\ny\n", "1\n2\n3\n4\n",
                   {.text_lines = 0, .context = 1},
                   "actual as text:\n... and 4 more lines\nexpected as text:\n... and 4 more lines\n"
                   "diff (-expected +actual):\n@@ -1,4 +1,4 @@\n-1\n+x\n 2\n 3\n-4\n+y"},
        Difference{"long outputs bounded", "head\nb1\nb2\nb3\nb4\n", "head\na1\na2\na3\na4\n",
                   {.text_lines = 2, .changed_lines = 3, .context = 1},
                   "actual as text:\n| head\n| b1\n... and 3 more lines\n"
                   "expected as text:\n| head\n| a1\n... and 3 more lines\n"
                   "diff (-expected +actual):\n@@ -1,4 +1,1 @@\n head\n-a1\n-a2\n-a3\n... and 5 more changed lines"},
        Difference{"budget spent before a later hunk", "x\n2\n3\n4\n5\n6\n7\ny\n", lines_1_to_8,
                   {.text_lines = 0, .changed_lines = 2},
                   "actual as text:\n... and 8 more lines\nexpected as text:\n... and 8 more lines\n"
                   "diff (-expected +actual):\n@@ -1,3 +1,3 @@\n-1\n+x\n 2\n 3\n... and 2 more changed lines"},
        Difference{"long lines cut", "0123456789\n", "0123456788\n", {.line_width = 4},
                   "actual as text:\n| 0123... (6 more bytes)\nexpected as text:\n| 0123... (6 more bytes)\n"
                   "diff (-expected +actual):\n@@ -1,1 +1,1 @@\n-0123... (6 more bytes)\n+0123... (6 more bytes)"},
        Difference{"equal sides", "same\n", "same\n", {},
                   "actual as text:\n| same\nexpected as text:\n| same\ndiff (-expected +actual): none"},
        // The diff reads a window of each side from the line where they
        // first differ; line numbers still count what came before.
        Difference{"common start skipped before the window", "1\n2\n3\n4\n5\n6\nX\n8\n", lines_1_to_8,
                   {.text_lines = 0, .context = 1, .window = 4},
                   "actual as text:\n... and 8 more lines\nexpected as text:\n... and 8 more lines\n"
                   "diff (-expected +actual):\n@@ -6,3 +6,3 @@\n 6\n-7\n+X\n 8"},
        Difference{"common end left out of the window", "1\nX\n3\n4\n5\n6\n7\n8\n", lines_1_to_8,
                   {.text_lines = 0, .context = 1, .window = 6},
                   "actual as text:\n... and 8 more lines\nexpected as text:\n... and 8 more lines\n"
                   "diff (-expected +actual):\n@@ -1,3 +1,3 @@\n 1\n-2\n+X\n 3"},
        Difference{"a side longer than the window is cut at a line's end", "a\nb\nc\nd\ne\n", "",
                   {.text_lines = 0, .window = 5},
                   "actual as text:\n... and 5 more lines\nexpected as text: (empty)\n"
                   "diff (-expected +actual):\n@@ -0,0 +1,2 @@\n+a\n+b\n"
                   "... the diff reads 5 bytes from where the sides differ; not compared: 6 more bytes of actual"},
        Difference{"both sides cut", "x\nxx\nxxx\n", "y\nyy\nyyy\n", {.text_lines = 0, .window = 2},
                   "actual as text:\n... and 3 more lines\nexpected as text:\n... and 3 more lines\n"
                   "diff (-expected +actual):\n@@ -1,1 +1,1 @@\n-y\n+x\n... the diff reads 2 bytes from where the "
                   "sides differ; not compared: 7 more bytes of expected and 7 more bytes of actual"},
        Difference{"the window holds the first changed line, past its context", "a\nb\n0123456789\n", "a\nb\n",
                   {.text_lines = 0, .window = 4},
                   "actual as text:\n... and 3 more lines\nexpected as text:\n... and 2 more lines\n"
                   "diff (-expected +actual):\n@@ -1,2 +1,3 @@\n a\n b\n+0123456789"},
        Difference{"a first line longer than the window is read whole", "0123456789", "",
                   {.text_lines = 0, .window = 4},
                   "actual as text:\n... and 1 more line\nexpected as text: (empty)\n"
                   "diff (-expected +actual):\n@@ -0,0 +1,1 @@\n+0123456789\n\\ no line feed at the end"}),
    test_support::CaseName());

TEST(TextDifference, HunkNumbersCountLinesInALongCommonStretch) {
    std::string expected, actual;
    for (int i = 1; i <= 50000; ++i) {
        const std::string line = "line " + std::to_string(i) + "\n";
        expected += line;
        actual += i == 40000 ? "changed\n" : line;
    }
    const std::string shown = text_difference(actual, expected);
    const auto diff = shown.find("diff (-expected +actual):\n");
    ASSERT_NE(diff, std::string::npos) << shown;
    EXPECT_EQ(shown.substr(diff),
              "diff (-expected +actual):\n@@ -39998,5 +39998,5 @@\n line 39998\n line 39999\n"
              "-line 40000\n+changed\n line 40001\n line 40002");
    // The default limits show 20 lines of text, and 50000 - 20 leaves 49980.
    EXPECT_NE(shown.find("| line 20\n... and 49980 more lines\n"), std::string::npos) << shown;
}

// What a diff says of the two sides: the lines it keeps and removes must be
// the expected ones in order, those it keeps and adds the actual ones; the
// positions must count them; removed lines come before added ones in a run.
void expect_consistent(const std::vector<std::string_view>& expected,
                       const std::vector<std::string_view>& actual, const std::vector<DiffLine>& diff) {
    // Both sides are rebuilt from the diff while walking it, and their sizes are the positions the
    // next entry must carry.
    std::vector<std::string_view> old_side, new_side;
    LineEdit previous = LineEdit::same;
    for (const DiffLine& l : diff) {
        // Both positions are checked for every entry, whatever its kind: an added line must still
        // carry the place in expected where it goes in, and a removed one its place in actual.
        ASSERT_EQ(l.expected, old_side.size());
        ASSERT_EQ(l.actual, new_side.size());
        // Only direct neighbours are compared, so a kept line between them starts a new run in
        // which removed lines may come again.
        ASSERT_FALSE(previous == LineEdit::added && l.edit == LineEdit::removed);
        if (l.edit == LineEdit::same) {
            // The bounds are checked first because the comparison below indexes without a check;
            // the later at() calls throw on a bad position instead.
            ASSERT_LT(l.expected, expected.size());
            ASSERT_LT(l.actual, actual.size());
            // Needed because a kept line is pushed to each side from that side's own input: two
            // different lines marked as the same would otherwise pass the final comparison.
            ASSERT_EQ(expected[l.expected], actual[l.actual]);
        }
        if (l.edit != LineEdit::added) old_side.push_back(expected.at(l.expected));
        if (l.edit != LineEdit::removed) new_side.push_back(actual.at(l.actual));
        previous = l.edit;
    }
    // The positions already force the right order, so what this finds is a diff that stops before
    // the end of a side.
    EXPECT_EQ(old_side, expected);
    EXPECT_EQ(new_side, actual);
}

// A replaced line counts twice, once as removed and once as added, which is how fewest_changes
// counts too.
std::size_t changes_in(const std::vector<DiffLine>& diff) {
    return static_cast<std::size_t>(
        std::count_if(diff.begin(), diff.end(), [](const DiffLine& l) { return l.edit != LineEdit::same; }));
}

// The fewest removed and added lines, by the longest common subsequence.
std::size_t fewest_changes(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    // common[i][j] is the length of the longest common subsequence of a from line i on and b from
    // line j on. The extra row and column stay 0, for a side that has run out.
    std::vector<std::vector<std::size_t>> common(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    // Runs from the end because each cell reads the ones at i + 1 and j + 1. Testing before the
    // decrement lets the unsigned index reach 0 without wrapping, and skips an empty side.
    for (std::size_t i = a.size(); i-- > 0;)
        for (std::size_t j = b.size(); j-- > 0;)
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    // Each common line is in both sizes, so it is taken off twice. For a, b, c against a, x, b, c
    // that is 3 + 4 - 2 * 3 = 1, the one added line.
    return a.size() + b.size() - 2 * common[0][0];
}

TEST(DiffLines, CorrectAndShortestOnRandomInputs) {
    // Few different lines make repeats frequent, so many alignments compete and a diff that is
    // correct but not shortest is likely to show. The "a" without a line feed must not match
    // "a\n".
    const std::vector<std::string_view> alphabet = {"a\n", "b\n", "c\n", "a"};
    // The seed is fixed, and the engine's numbers are used directly because the standard defines
    // them exactly, unlike the results of its distributions. A failing round can thus be repeated.
    std::mt19937 random(20240519);
    for (int round = 0; round < 2000; ++round) {
        const auto lines = [&] {
            // Gives 0 to 11 lines, so empty sides come up as well.
            std::vector<std::string_view> out(random() % 12);
            for (auto& line : out) line = alphabet[random() % alphabet.size()];
            return out;
        };
        const auto expected = lines();
        const auto actual = lines();
        const std::vector<DiffLine> diff = diff_lines(expected, actual);
        SCOPED_TRACE("round " + std::to_string(round));
        expect_consistent(expected, actual, diff);
        // Being correct is not enough: a diff that removes every expected line and adds every
        // actual one would pass expect_consistent. The count is compared even after a fatal
        // failure in there, since that leaves only the helper.
        ASSERT_EQ(changes_in(diff), fewest_changes(expected, actual));
    }
}

TEST(DiffLines, TooManyChangesStillGiveACorrectDiffAndABoundedReport) {
    // Every other line changed, 3000 changes in all: more than the search
    // for a shortest diff goes through.
    std::string expected, actual;
    for (int i = 0; i < 1500; ++i) {
        // Each turn adds one common line and one that differs, so 1500 turns give 1500 removed and
        // 1500 added lines.
        expected += "same\nold " + std::to_string(i) + "\n";
        actual += "same\nnew " + std::to_string(i) + "\n";
    }
    // The lines are views into the two strings, which must stay alive and unchanged while the diff
    // is used.
    const auto expected_lines = split_lines(expected);
    const auto actual_lines = split_lines(actual);
    const std::vector<DiffLine> diff = diff_lines(expected_lines, actual_lines);
    expect_consistent(expected_lines, actual_lines, diff);
    // No old line equals a new one, so 3000 is the fewest possible. More is allowed, because here
    // the diff need not be a shortest one.
    EXPECT_GE(changes_in(diff), 3000u);

    const std::string shown = text_difference(actual, expected);
    // Each input is over 15000 bytes, so the limit holds only if both the text and the diff are
    // cut. The ending checked next shows that the changes left out are counted.
    EXPECT_LT(shown.size(), 1000u) << shown;
    EXPECT_TRUE(shown.ends_with(" more changed lines")) << shown;
}

}  // namespace
}  // namespace platform

TEST(FirstDifferingLine, CountsTheLinesBeforeTheFirstDifferentByte) {
    const struct {
        const char* a;
        const char* b;
        std::size_t line;
    } cases[] = {
        {"", "x", 1},
        {"a\nb\n", "a\nc\n", 2},
        {"a\n", "a\nb\n", 2},     // one side ends early, after a line feed
        {"a", "a\n", 1},          // the missing line feed is on line 1
        {"a\r\n", "a\n", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::first_differing_line(c.a, c.b), c.line) << c.a << " / " << c.b;
        // The same pair the other way round: the answer must not depend on which side is longer or
        // comes first.
        EXPECT_EQ(platform::first_differing_line(c.b, c.a), c.line) << c.b << " / " << c.a;
    }
}
