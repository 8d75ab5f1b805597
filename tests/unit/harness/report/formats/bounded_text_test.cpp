// The long texts of the reports for programs: where they are cut, what the
// cut says, and that an escaped JSON text keeps within its bound.

#include <gtest/gtest.h>

#include <string>

#include "harness/report/formats/bounded_text.hpp"
#include "harness/report/formats/json.hpp"

namespace {

TEST(BoundedText, ACutKeepsTheStartAndTheLastLinesAndSaysWhatItLeftOut) {
    const std::string e_acute = "\xC3\xA9";
    const struct {
        const char* label;
        std::string text;
        std::size_t limit;
        const char* whole_at;
        std::string expected;
    } cases[] = {
        {"within the limit", "abcdef", 6, "", "abcdef"},
        {"too short to keep an end", "abcdefgh", 6, "", "abcdef\n[cut here: 2 of 8 bytes left out]\n"},
        {"a character across the cut", "abcde" + e_acute + "gh", 6, "",
         "abcde\n[cut here: 4 of 9 bytes left out]\n"},
        {"the end from a line's start", std::string(50, 'a') + "\nlast\n", 40, "",
         std::string(35, 'a') + "\n[cut here: 16 of 56 bytes left out]\nlast\n"},
        {"an end without a line feed from a character", std::string(14, 'a') + e_acute + "zz", 16, "",
         std::string(14, 'a') + "\n[cut here: 2 of 18 bytes left out]\nzz"},
        {"where the whole text is", "abcdefgh", 6, "the console report",
         "abcdef\n[cut here: 2 of 8 bytes left out; the whole text is in the console report]\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(harness::bounded_text(c.text, c.limit, c.whole_at), c.expected) << c.label;
}

TEST(BoundedLine, StaysOneLine) {
    EXPECT_EQ(harness::bounded_line("abc", 3), "abc");
    EXPECT_EQ(harness::bounded_line("abcd", 3), "abc ...");
    EXPECT_EQ(harness::bounded_line("ab\xC3\xA9", 3), "ab ...");
}

// Control bytes escape to six bytes each: the cut must come before the
// escaping would pass the limit.
TEST(JsonBoundedString, TheEscapedTextKeepsWithinItsLimit) {
    const std::string controls(3'000'000, '\x01');
    const std::string quoted = harness::json_bounded_string(controls + "\nthe end\n");
    EXPECT_LE(quoted.size(), harness::json_text_limit);
    EXPECT_GT(quoted.size(), harness::json_text_limit * 9 / 10);
    EXPECT_TRUE(quoted.starts_with("\"\\u0001\\u0001")) << quoted.substr(0, 40);
    EXPECT_TRUE(quoted.ends_with("bytes left out]\\nthe end\\n\"")) << quoted.substr(quoted.size() - 80);
    EXPECT_EQ(harness::json_bounded_string("short\n"), "\"short\\n\"");
}

}  // namespace
