// Whole numbers read from text: the grammar, the range and the errors.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <variant>

#include "platform/text/parse_int.hpp"

namespace {

using Parsed = std::variant<std::int32_t, platform::ParseIntError>;

// The value, or the reason it is not one.
template <class Int>
std::variant<Int, platform::ParseIntError> outcome(const platform::ParsedInt<Int>& result) {
    // Value and reason go into one variant, so a single comparison checks both which of the two
    // came back and what it holds. A number never equals an error, because variants holding
    // different alternatives are unequal.
    if (result) return result.value();
    return result.reason();
}

struct ParseCase {
    const char* text;
    Parsed expected;
};

TEST(ParseInt, SignedThirtyTwoBitGrammarAndErrorPrecedence) {
    using E = platform::ParseIntError;
    // The range rows sit on both sides of each limit: 2147483647 is read and 2147483648 is too
    // large. A sign with no digit after it is an invalid digit, not empty text. The lowest value
    // is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int before the minus
    // is applied.
    const ParseCase cases[] = {
        {"0", 0},
        {"+7", 7},
        {"007", 7},
        {"-0", 0},
        {"-1", -1},
        {"2147483647", 2147483647},
        {"-2147483648", std::int32_t(-2147483647 - 1)},
        {"2147483648", E::too_large},
        {"-2147483649", E::too_small},
        {"99999999999x", E::too_large},  // out of range before the bad character
        {"", E::empty},
        {"+", E::invalid_digit},
        {"-", E::invalid_digit},
        {"+-4", E::invalid_digit},
        {"4 2", E::invalid_digit},
        {" 42", E::invalid_digit},
        {"4_2", E::invalid_digit},
        {"0x10", E::invalid_digit},
        {"1.0", E::invalid_digit},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(platform::parse_int<std::int32_t>(c.text)), c.expected) << c.text;
}

TEST(ParseInt, UnsignedRefusesAMinusSign) {
    using Unsigned = std::variant<std::size_t, platform::ParseIntError>;
    // For an unsigned type the minus itself is the bad character, so the reason is invalid_digit
    // and not too_small.
    EXPECT_EQ(outcome(platform::parse_int<std::size_t>("-1")), Unsigned(platform::ParseIntError::invalid_digit));
    // This is 2 to the power of 64, one more than a 64-bit std::size_t can hold.
    EXPECT_EQ(outcome(platform::parse_int<std::size_t>("18446744073709551616")),
              Unsigned(platform::ParseIntError::too_large));
}

TEST(ParseInt, ErrorsShowTheirMessageAndNameTheirReason) {
    const struct {
        const char* text;
        const char* display;
        const char* diagnostic;
    } cases[] = {
        {"", "cannot parse integer from empty string", "ParseIntError { kind: empty text }"},
        {"1a", "invalid digit found in string", "ParseIntError { kind: invalid digit }"},
        {"2147483648", "number too large to fit in target type", "ParseIntError { kind: too large }"},
        {"-2147483649", "number too small to fit in target type", "ParseIntError { kind: too small }"},
    };
    for (const auto& c : cases) {
        const auto parsed = platform::parse_int<std::int32_t>(c.text);
        // Must stop here on success, since the lines below read the error and its reason.
        ASSERT_FALSE(parsed.ok()) << c.text;
        EXPECT_EQ(parsed.error().display(), c.display);
        // The diagnostic is made from the reason alone, while the display text comes from the
        // error object, so the two wordings are checked separately.
        EXPECT_EQ(platform::parse_int_diagnostic(parsed.reason()), c.diagnostic);
    }
}

}  // namespace
