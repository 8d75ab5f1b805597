#pragma once
// Test-only helpers for the golden fixtures' tests.

#include <cstdlib>
#include <optional>
#include <string>

#include "harness/failure.hpp"
#include "test_env.hpp"

namespace golden_test {

// Sets (or with nothing, removes) DREL_BINARY for one test and restores it after.
class ScopedToolVariable {
public:
    explicit ScopedToolVariable(const std::optional<std::string>& value) {
        if (const char* old = std::getenv(name)) saved_ = old;
        set(value);
    }
    ~ScopedToolVariable() { set(saved_); }
    ScopedToolVariable(const ScopedToolVariable&) = delete;
    ScopedToolVariable& operator=(const ScopedToolVariable&) = delete;

private:
    static constexpr const char* name = "DREL_BINARY";
    static void set(const std::optional<std::string>& value) {
        platform_test::set_env(name, value);
    }
    std::optional<std::string> saved_;
};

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
