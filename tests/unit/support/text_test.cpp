// The text helpers the other tests build on.

#include <gtest/gtest.h>

#include <string>

#include "support/text.hpp"

namespace {

TEST(ReplaceAll, EveryOccurrenceOnceAndNeverWhatItBroughtIn) {
    const struct {
        std::string text, from, to, expected;
    } cases[] = {
        {"a-b-c", "-", "+", "a+b+c"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"/p/p", "/p", "/p/p", "/p/p/p/p"},
        {"abc", "", "x", "abc"},
        {"abab", "ab", "", ""},
        {"none here", "x", "y", "none here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test_support::replace_all(c.text, c.from, c.to), c.expected) << c.text << " " << c.from;
}

TEST(Identifier, KeepsAsciiLettersDigitsAndUnderscoresOnly) {
    const struct {
        std::string text, expected;
    } cases[] = {
        {"exit code differs", "exit_code_differs"},
        {"golden file not UTF-8", "golden_file_not_UTF_8"},
        {"Usage: but not foobar", "Usage__but_not_foobar"},
        {"caf\xC3\xA9", "caf__"},
        {"already_fine_09", "already_fine_09"},
    };
    for (const auto& c : cases) EXPECT_EQ(test_support::identifier(c.text), c.expected);
}

}  // namespace
