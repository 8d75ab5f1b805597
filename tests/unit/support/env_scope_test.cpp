// The one environment scope that every test sets variables through.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/system/env.hpp"
#include "support/env_scope.hpp"
#include "support/text.hpp"

namespace {

using test_support::ScopedEnv;

constexpr const char* name = "GOLDEN_TEST_SCOPED_ENV";

TEST(ScopedEnv, SetsForTheScopeThenPutsBackWhatWasThere) {
    using Native = std::optional<platform::NativeString>;
    const Native befores[] = {std::nullopt, platform::native_from_utf8("old"), platform::native_from_utf8(""),
                              test_support::not_unicode("old", "")};
    const std::optional<std::string_view> values[] = {std::nullopt, "new", ""};
    for (const Native& before : befores) {
        ASSERT_TRUE(platform::set_env_native(name, before).ok());
        for (const auto& value : values) {
            {
                const ScopedEnv scope(name, value);
                EXPECT_EQ(platform::env_text(name), value);
            }
            EXPECT_EQ(platform::env_native(name), before) << value.value_or("(absent)");
        }
        {
            const auto scope = ScopedEnv::native(name, test_support::not_unicode("x", "y"));
            EXPECT_EQ(platform::env_native(name), test_support::not_unicode("x", "y"));
        }
        EXPECT_EQ(platform::env_native(name), before);
    }
    ASSERT_TRUE(platform::set_env(name, std::nullopt).ok());
}

TEST(ScopedEnv, ANameTheSystemRefusesFailsAtOnce) {
    EXPECT_THROW(ScopedEnv("BAD=NAME", "x"), std::runtime_error);
}

}  // namespace
