#pragma once
// Test-only helpers for the golden fixtures' tests.

#include <cstdlib>
#include <optional>
#include <string>

#include "harness/failure.hpp"
#include "platform/env.hpp"
#include "test_env.hpp"

namespace golden_test {

// Sets (or with nothing, removes) DREL_BINARY for one test and restores it after.
class ScopedToolVariable {
public:
    explicit ScopedToolVariable(const std::optional<platform::NativeString>& value)
        : saved_(platform::env_native(name)) {
        platform_test::set_env_native(name, value);
    }
    ~ScopedToolVariable() { platform_test::set_env_native(name, saved_); }
    ScopedToolVariable(const ScopedToolVariable&) = delete;
    ScopedToolVariable& operator=(const ScopedToolVariable&) = delete;

private:
    static constexpr const char* name = "DREL_BINARY";
    std::optional<platform::NativeString> saved_;
};

// Native text with a part that is not valid Unicode between two UTF-8 pieces:
// a lone surrogate where native text is UTF-16, a stray byte elsewhere.
inline platform::NativeString not_unicode(std::string_view before, std::string_view after) {
    platform::NativeString text = platform::native_from_utf8(before);
    using Unit = platform::NativeString::value_type;
    text += sizeof(Unit) == 2 ? static_cast<Unit>(0xD800) : static_cast<Unit>(0xFF);
    text += platform::native_from_utf8(after);
    return text;
}

// The message of the AssertionFailure that `body` raises, or nothing.
template <class F>
std::optional<std::string> failure_of(F&& body) {
    try {
        body();
    } catch (const harness::AssertionFailure& failure) {
        return failure.message();
    }
    return std::nullopt;
}

}  // namespace golden_test
