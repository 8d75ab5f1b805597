#include <gtest/gtest.h>

#include "platform/parse_int.hpp"
#include "platform/text.hpp"
#include "support/text.hpp"

namespace {

using platform::decode_utf8_lossy;

using test_support::fffd;

struct DecodeCase {
    const char* label;
    std::string input;
    std::string expected;
};

TEST(DecodeUtf8Lossy, ReplacesEachMaximalIllFormedSubpartOnce) {
    const DecodeCase cases[] = {
        {"ascii", "plain text", "plain text"},
        {"well-formed multibyte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"lone continuation", "a\x80z", "a" + fffd + "z"},
        {"invalid lead bytes", "\xC0\xAF\xFF", fffd + fffd + fffd},
        {"truncated at end", "ok\xE2\x82", "ok" + fffd},
        {"truncated before ascii", "\xF0\x9F\x98z", fffd + "z"},
        {"overlong three-byte", "\xE0\x80\x80", fffd + fffd + fffd},
        {"surrogate encoded", "\xED\xA0\x80", fffd + fffd + fffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"token survives", "\xFFREADY:testid\xFE", fffd + "READY:testid" + fffd},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_utf8_lossy(c.input), c.expected) << c.label;
        EXPECT_EQ(platform::is_valid_utf8(c.input), c.input == c.expected) << c.label;
    }
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacementOnlyWhenLossy) {
    const std::u16string paired = u"a\U0001F600b";
    EXPECT_EQ(platform::utf16_to_utf8_lossy(paired), "a\xF0\x9F\x98\x80" "b");
    EXPECT_EQ(platform::utf16_to_utf8_strict(paired), std::optional<std::string>("a\xF0\x9F\x98\x80" "b"));

    const std::u16string lone_high = {u'x', char16_t(0xD800), u'y'};
    const std::u16string lone_low_at_end = {u'x', char16_t(0xDC00)};
    EXPECT_EQ(platform::utf16_to_utf8_lossy(lone_high), "x" + fffd + "y");
    EXPECT_EQ(platform::utf16_to_utf8_lossy(lone_low_at_end), "x" + fffd);
    EXPECT_FALSE(platform::utf16_to_utf8_strict(lone_high));
    EXPECT_FALSE(platform::utf16_to_utf8_strict(lone_low_at_end));

    EXPECT_EQ(platform::utf8_to_utf16("a\xF0\x9F\x98\x80" "b"), paired);
}

TEST(PathText, InvalidPartsOfAPathShowAsReplacement) {
    const std::filesystem::path ok = platform::path_from_utf8("/tmp/caf\xC3\xA9");
    EXPECT_EQ(platform::path_to_utf8(ok), "/tmp/caf\xC3\xA9");
    if constexpr (sizeof(platform::NativeString::value_type) == 1) {
        const std::filesystem::path raw(std::string("/tmp/a\xFF" "b"));
        EXPECT_EQ(platform::path_to_utf8(raw), "/tmp/a" + fffd + "b");
        EXPECT_FALSE(platform::is_valid_unicode(raw.native()));
    }
}

using Parsed = std::variant<std::int32_t, platform::ParseIntError>;

// The value, or the reason of the error; an error of another shape fails.
template <class Int>
std::variant<Int, platform::ParseIntError> outcome(const platform::Result<Int>& result) {
    if (result) return result.value();
    const auto reason = platform::parse_int_reason(result.error());
    if (!reason) ADD_FAILURE() << "not a parse error: " << result.error().diagnostic();
    return reason.value_or(platform::ParseIntError::empty);
}

struct ParseCase {
    const char* text;
    Parsed expected;
};

TEST(ParseInt, SignedThirtyTwoBitGrammarAndErrorPrecedence) {
    using E = platform::ParseIntError;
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
    EXPECT_EQ(outcome(platform::parse_int<std::size_t>("-1")), Unsigned(platform::ParseIntError::invalid_digit));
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
        ASSERT_FALSE(parsed.ok()) << c.text;
        EXPECT_EQ(parsed.error().display(), c.display);
        EXPECT_EQ(platform::parse_int_diagnostic(parsed.error()), c.diagnostic);
    }
}

TEST(ParseInt, OtherErrorsKeepTheirOwnDiagnostic) {
    // The second has the kind that parse errors have, but not their text.
    const platform::Error others[] = {
        platform::os_error(2),
        platform::custom_error(platform::ErrorKind::invalid_data, "stream did not contain valid UTF-8"),
    };
    for (const platform::Error& e : others) {
        EXPECT_FALSE(platform::parse_int_reason(e).has_value()) << e.diagnostic();
        EXPECT_EQ(platform::parse_int_diagnostic(e), e.diagnostic());
    }
}

}  // namespace
