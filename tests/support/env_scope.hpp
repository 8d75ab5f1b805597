#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/text/text.hpp"

namespace test_support {

// Sets a variable of the test process (or removes it, given nothing) for one
// scope, and puts back what was there before when the scope ends. Throws when
// the variable cannot be set, which fails the test that asked.
class ScopedEnv {
public:
    ScopedEnv(std::string_view name, std::optional<std::string_view> utf8_value);
    // A native value, which may be text that is not valid Unicode.
    static ScopedEnv native(std::string_view name, const std::optional<platform::NativeString>& value);
    ~ScopedEnv();

    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    struct Native {};
    ScopedEnv(std::string_view name, const std::optional<platform::NativeString>& value, Native);

    std::string name_;
    std::optional<platform::NativeString> saved_;
};

}  // namespace test_support
