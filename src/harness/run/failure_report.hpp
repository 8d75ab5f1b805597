#pragma once
// The text of one failure report, as a failed test's output shows it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "harness/base/outcome.hpp"

namespace harness {

struct FailurePosition {
    std::string file;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

// `position` is absent for a failure that did not come from a check (an
// unexpected exception).
std::string failure_report(std::string_view test_name, std::uint64_t thread_id,
                           const std::optional<FailurePosition>& position,
                           std::string_view message, std::string_view backtrace, bool with_hint);

// A failure that the runner judged rather than a check: its report is an
// empty line and then the message.
TestFailure judged_failure(FailureKind kind, std::string message);

}  // namespace harness
