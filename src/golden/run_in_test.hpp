#pragma once
// A run made within the running test: under its time limit, owned by it,
// recorded for its kept files, or failing it.

#include <source_location>
#include <string>
#include <string_view>

#include "platform/process/process.hpp"

namespace golden {

// Runs the command within what is left of the running test's timeout, when
// one is set; otherwise as long as it takes.
platform::Result<platform::RunResult> run_in_test(platform::Command command);

// Runs the command (run_in_test) to its end, or fails the test with
// "<context>: <error>", or with "<context>: " and the time limit it passed.
platform::RunResult run_or_fail(const platform::Command& command, std::string_view context,
                                std::source_location where = std::source_location::current());

// Whether standard error, as UTF-8 with each ill-formed sequence replaced by
// U+FFFD, holds the token; one that went on in a file is searched there, in
// chunks, as bytes.
bool stderr_has(const platform::RunResult& result, std::string_view token,
                std::source_location where = std::source_location::current());
// Standard error as a failure shows it: as UTF-8, each ill-formed sequence
// replaced by U+FFFD; one that went on in a file by its size and last lines.
std::string stderr_shown(const platform::RunResult& result);

}  // namespace golden
