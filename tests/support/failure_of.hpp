#pragma once
// For programs that link the harness: the failure a check raises, caught.

#include <optional>
#include <string>
#include <utility>

#include "harness/run/failure.hpp"

namespace test_support {

// The AssertionFailure that `body` raises, or nothing when it returns.
template <class F>
std::optional<harness::AssertionFailure> caught_failure(F&& body) {
    try {
        body();
    } catch (const harness::AssertionFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

// Only its message.
template <class F>
std::optional<std::string> failure_of(F&& body) {
    if (auto failure = caught_failure(std::forward<F>(body))) return failure->message();
    return std::nullopt;
}

}  // namespace test_support
