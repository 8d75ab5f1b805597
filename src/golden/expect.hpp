#pragma once
// Where the suite's fixtures turn an error value into a failure of the running
// test: the runner's standard message followed by the error's diagnostic form.

#include <source_location>
#include <utility>

#include "platform/base/error.hpp"

namespace golden {

[[noreturn]] void fail_unexpected(const platform::Error& error,
                                  std::source_location where = std::source_location::current());

// The value of a Result, or a failure with the unexpected-error message.
template <class T>
T expect_ok(platform::Result<T> result, std::source_location where = std::source_location::current()) {
    if (!result.ok()) fail_unexpected(result.error(), where);
    return std::move(result).value();
}

}  // namespace golden
