#include "support/env_scope.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/system/env.hpp"

namespace test_support {

namespace {

void must_set(const std::string& name, const platform::Status& set) {
    if (!set) throw std::runtime_error("cannot set " + name + ": " + set.error().diagnostic());
}

}  // namespace

ScopedEnv::ScopedEnv(std::string_view name, std::optional<std::string_view> utf8_value)
    : name_(name), saved_(platform::env_native(name_.c_str())) {
    must_set(name_, platform::set_env(name_, utf8_value));
}

ScopedEnv ScopedEnv::native(std::string_view name, const std::optional<platform::NativeString>& value) {
    return ScopedEnv(name, value, Native{});
}

ScopedEnv::ScopedEnv(std::string_view name, const std::optional<platform::NativeString>& value, Native)
    : name_(name), saved_(platform::env_native(name_.c_str())) {
    must_set(name_, platform::set_env_native(name_, value));
}

ScopedEnv::~ScopedEnv() {
    if (auto restored = platform::set_env_native(name_, saved_); !restored)
        ADD_FAILURE() << "cannot restore " << name_ << ": " << restored.error().diagnostic();
}

}  // namespace test_support
