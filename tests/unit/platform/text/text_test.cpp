/*
 * Checks the conversions between UTF-8, UTF-16 and native paths, above all what becomes of
 * ill-formed input. One table of byte strings goes through both the lossy decoder and the validity
 * check, so the two have to agree. For UTF-16 the lossy conversion, which puts in a replacement,
 * is set against the strict one, which gives no value. Paths get the same replacement where the
 * native character is one byte wide.
 */
#include <gtest/gtest.h>

#include "platform/text/text.hpp"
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
    // A cut-off start of a valid sequence counts once: E2 82 gives one replacement. E0 80 80 gives
    // three, because 80 may not follow E0 and so every byte stands alone.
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
        // Input is valid exactly when lossy decoding leaves it unchanged, so the table needs no
        // separate validity column.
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
        // The literal is split because b is a hex digit and would otherwise be read as part of the
        // \xFF escape.
        const std::filesystem::path raw(std::string("/tmp/a\xFF" "b"));
        EXPECT_EQ(platform::path_to_utf8(raw), "/tmp/a" + fffd + "b");
        EXPECT_FALSE(platform::is_valid_unicode(raw.native()));
    }
}

}  // namespace
