// Setting and removing variables of this process (tests only), read back the
// way the product reads them.

#include <gtest/gtest.h>

#include "platform/system/env.hpp"
#include "support/text.hpp"

namespace {

// Shared by the tests below. Those that set it remove it again before they end, so neither depends
// on the other's value.
constexpr const char* name = "GOLDEN_TEST_SET_ENV";

TEST(SetEnv, ValuesReadBackAsSetAndRemovalLeavesNothing) {
    const struct {
        const char* label;
        std::string value;
    } cases[] = {
        {"plain", "plain value"},
        {"empty", ""},
        {"not ASCII", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"equals signs and spaces", " a=b = "},
        {"longer than a first guess", std::string(5000, 'v')},
    };
    // The value is read both as text and in native form. The empty row matters because an empty
    // string must come back as a value, which does not equal the std::nullopt expected after
    // removal.
    for (const auto& c : cases) {
        ASSERT_TRUE(platform::set_env(name, c.value).ok()) << c.label;
        EXPECT_EQ(platform::env_text(name), c.value) << c.label;
        EXPECT_EQ(platform::env_native(name), platform::native_from_utf8(c.value)) << c.label;
        ASSERT_TRUE(platform::set_env(name, std::nullopt).ok()) << c.label;
        EXPECT_EQ(platform::env_native(name), std::nullopt) << c.label;
    }
    // Removing what is already absent is not an error.
    EXPECT_TRUE(platform::set_env(name, std::nullopt).ok());
}

TEST(SetEnv, ANativeValueThatIsNotUnicodeIsKeptAsItIs) {
    // A native value with no UTF-8 form. The native read must return it unchanged, while the text
    // read gives std::nullopt instead of an altered string.
    const platform::NativeString value = test_support::not_unicode("before", "after");
    ASSERT_TRUE(platform::set_env_native(name, value).ok());
    EXPECT_EQ(platform::env_native(name), value);
    EXPECT_EQ(platform::env_text(name), std::nullopt);
    ASSERT_TRUE(platform::set_env_native(name, std::nullopt).ok());
    EXPECT_EQ(platform::env_native(name), std::nullopt);
}

TEST(SetEnv, NamesThatAreEmptyOrHoldAnEqualsSignAreRefused) {
    for (const char* bad : {"", "A=B", "=A", "A="}) {
        // Each bad name is tried with a value and without one, so setting and removing must both
        // refuse it.
        for (const std::optional<std::string_view> value : {std::optional<std::string_view>("x"),
                                                             std::optional<std::string_view>()}) {
            const platform::Status set = platform::set_env(bad, value);
            ASSERT_FALSE(set.ok()) << "'" << bad << "' " << value.has_value();
            EXPECT_EQ(set.error().kind(), platform::ErrorKind::invalid_input) << set.error().diagnostic();
        }
    }
    // "A=B" and "A=" must not have been split into a variable A. This needs A to be absent from
    // the environment the tests run in.
    EXPECT_EQ(platform::env_native("A"), std::nullopt);
}

}  // namespace
