// The failure mechanism: the messages of failed checks, where they point,
// and how values are shown in them.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <source_location>
#include <string>
#include <vector>

#include "harness/run/failure.hpp"
#include "support/failure_of.hpp"

namespace harness {
namespace {

// Checks how the failure mechanism words a failed check: single values and byte lists first, then
// the message for two unequal byte strings, then the failures that the assertions throw. The
// assertion tests run a lambda through caught_failure or failure_of, which give back the failure
// or its message, so a failing check inside can be examined without ending the test.
TEST(ShowValue, IntegersAndBytes) {
    EXPECT_EQ(show_value(std::int64_t{0}), "0");
    EXPECT_EQ(show_value(std::int64_t{-101}), "-101");
    // The magnitude of the smallest value, 9223372036854775808, does not fit in an int64_t, so
    // code that negates first and prints afterwards would overflow here.
    EXPECT_EQ(show_value(std::int64_t{INT64_MIN}), "-9223372036854775808");
    EXPECT_EQ(show_value(std::vector<std::uint8_t>{}), "[]");
    EXPECT_EQ(show_value(std::vector<std::uint8_t>{104, 105}), "[104, 105]");
    EXPECT_EQ(show_value(std::vector<std::uint8_t>{0, 255, 10}), "[0, 255, 10]");
}

TEST(ShowBytes, ALongListEndsWithHowManyMoreBytes) {
    const struct {
        std::string bytes;
        std::size_t limit;
        const char* shown;
    } cases[] = {
        {"", 0, "[]"},
        {"ab", 2, "[97, 98]"},
        {"abc", 2, "[97, 98, ... and 1 more byte]"},
        {"abcd", 1, "[97, ... and 3 more bytes]"},
        {"ab", 0, "[... and 2 more bytes]"},
    };
    // The limit counts bytes, not characters of output. With "abcd" and a limit of 1, the list
    // shows 97 and reports 4 - 1 = 3 more. A list exactly as long as its limit gets no note, and a
    // limit of 0 leaves the note without a leading comma.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes + " within " + std::to_string(c.limit));
        EXPECT_EQ(show_bytes(c.bytes, c.limit), c.shown);
    }
}

// A side of many megabytes: the message shows the start of its list, all of
// the short side, both as text and their diff, and stays small.
TEST(BytesEqualityMessage, AHugeSideIsCutAndTheRestStillShown) {
    // Every one of the 8,388,608 bytes is a line of its own, which makes the text view and the
    // line diff as long as they can get for this size.
    const std::string actual(8 * 1024 * 1024, '\n');
    const std::string message = bytes_equality_message({}, actual, "ID\tSTATUS\n");
    // Each listed byte takes four characters, "10, ", so the list of the actual side alone needs
    // about four times the limit. The bound leaves about two more for the texts and the diff.
    EXPECT_LT(message.size(), 6 * shown_bytes_limit) << message.size();
    const std::string more = ", ... and " + std::to_string(actual.size() - shown_bytes_limit) + " more bytes]\n";
    EXPECT_NE(message.find(more + "expected: [73, 68, 9, 83, 84, 65, 84, 85, 83, 10]\nactual as text:\n|\n"),
              std::string::npos);
    // The tab appears as a backslash and a t, so that it can be seen in the text view.
    EXPECT_NE(message.find("expected as text:\n| ID\\tSTATUS\ndiff (-expected +actual):\n@@ -1,1 +1,"),
              std::string::npos);
    EXPECT_TRUE(message.ends_with(" more bytes of actual")) << message.substr(message.size() - 200);
}

using test_support::caught_failure;
using test_support::failure_of;

TEST(AssertEq, ShowsActualFirstThenExpectedAtTheCheck) {
    // The check must stay on the line right below this one, since the expected line number is this
    // line plus one.
    const unsigned line = std::source_location::current().line() + 1;
    const auto f = caught_failure([] { assert_eq<std::int32_t>(-1, 2, "exit code mismatch for setup"); });
    ASSERT_TRUE(f);
    EXPECT_EQ(f->message(), "exit code mismatch for setup\n  actual: -1\nexpected: 2");
    EXPECT_EQ(f->where().line(), line);
    EXPECT_STREQ(f->where().file_name(), std::source_location::current().file_name());
    EXPECT_TRUE(f->backtrace().empty());  // no running test asked for one

    // Byte lists keep their two lines, then go on as text and a line diff.
    EXPECT_EQ(failure_of([] { assert_eq(std::vector<std::uint8_t>{104, 105}, std::vector<std::uint8_t>{}); }),
              "  actual: [104, 105]\nexpected: []\n"
              "actual as text:\n| hi\n\\ no line feed at the end\n"
              "expected as text: (empty)\n"
              "diff (-expected +actual):\n@@ -0,0 +1,1 @@\n+hi\n\\ no line feed at the end");
}

TEST(AssertEq, EqualValuesPass) {
    EXPECT_NO_THROW(assert_eq<std::int32_t>(7, 7));
    EXPECT_NO_THROW(assert_eq(std::vector<std::uint8_t>{1, 2}, std::vector<std::uint8_t>{1, 2}));
}

TEST(HarnessAssert, NamesTheConditionAsWritten) {
    EXPECT_NO_THROW(HARNESS_ASSERT(2 + 2 == 4));
    // The message quotes the source text of the condition, not its value.
    EXPECT_EQ(failure_of([] { HARNESS_ASSERT(2 + 2 == 5); }), "assertion failed: 2 + 2 == 5");
}

TEST(UnexpectedError, OneStandardMessageBeforeTheDiagnostic) {
    EXPECT_EQ(unexpected_error_message("Error { kind: not_found }"),
              "unexpected error: Error { kind: not_found }");
}

}  // namespace
}  // namespace harness
