// Environment look-up on Windows: absent, empty, long and not Unicode values.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/system/env.hpp"
#include "support/env_scope.hpp"

namespace {

using test_support::ScopedEnv;

TEST(Win32Env, AbsentEmptyAndUnpairedSurrogateValues) {
    {
        // Here std::nullopt means no variable at all, which both readers must tell apart from the
        // empty value in the next block.
        const ScopedEnv absent("GOLDEN_WIN32_VAR", std::nullopt);
        EXPECT_FALSE(platform::env_native("GOLDEN_WIN32_VAR").has_value());
        EXPECT_FALSE(platform::env_text("GOLDEN_WIN32_VAR").has_value());
    }
    {
        // GetEnvironmentVariableW returns 0 for an empty value and for an absent one; only the
        // last error separates them.
        const auto empty = ScopedEnv::native("GOLDEN_WIN32_VAR", std::wstring());
        EXPECT_EQ(platform::env_native("GOLDEN_WIN32_VAR"), std::wstring());
        EXPECT_EQ(platform::env_text("GOLDEN_WIN32_VAR"), std::string());
    }
    {
        const std::wstring long_value(5000, L'x');
        // The prefix is 5 wide characters but 6 bytes in UTF-8, so 5005 units must become 5006
        // bytes with nothing cut.
        const auto long_one = ScopedEnv::native("GOLDEN_WIN32_VAR", L"C:\\\u00e9\\" + long_value);
        EXPECT_EQ(platform::env_text("GOLDEN_WIN32_VAR"),
                  "C:\\\xC3\xA9\\" + std::string(5000, 'x'));
    }
    {
        // 0xD800 opens a surrogate pair, but x follows it, so the value has no UTF-8 form. The
        // final 0 ends the string for std::wstring.
        const wchar_t lone[] = {L'C', L':', L'\\', 0xD800, L'x', 0};
        const auto surrogate = ScopedEnv::native("GOLDEN_WIN32_VAR", std::wstring(lone));
        EXPECT_EQ(platform::env_native("GOLDEN_WIN32_VAR"), std::wstring(lone));
        EXPECT_FALSE(platform::env_text("GOLDEN_WIN32_VAR").has_value());
    }
}

}  // namespace
