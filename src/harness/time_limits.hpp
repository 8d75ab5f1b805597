#pragma once
// The time limits of --ensure-time: a warning and a critical limit for each
// kind of test, read from one variable per kind.

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/error.hpp"
#include "test_entry.hpp"

namespace harness {

struct TimeLimits {
    std::chrono::milliseconds warn;
    std::chrono::milliseconds critical;
};

// Indexed by TestKind.
struct TimeLimitTable {
    std::array<TimeLimits, 3> limits;

    TimeLimits& of(TestKind kind) { return limits[static_cast<std::size_t>(kind)]; }
    const TimeLimits& of(TestKind kind) const { return limits[static_cast<std::size_t>(kind)]; }
};

inline constexpr TestKind test_kinds[] = {TestKind::unit, TestKind::integration, TestKind::doc};

// "unit", "integration", "doc".
std::string_view kind_name(TestKind kind);
// The variable that sets the kind's limits, "WARN,CRITICAL" in milliseconds.
const char* time_limit_var(TestKind kind);
TimeLimits default_time_limits(TestKind kind);

// The limits of every kind: each variable that is set, else the default. The
// error's message is the whole refusal, naming the variable and its value.
[[nodiscard]] platform::Result<TimeLimitTable> resolve_time_limits(
    const std::function<std::optional<std::string>(const char*)>& env);

// Which limit a test's time went past.
enum class TimeLimitKind { warn, critical };
struct TimeLimitPassed {
    TimeLimitKind kind;
    std::chrono::duration<double> limit;
};
std::optional<TimeLimitPassed> check_time(const TimeLimits& limits,
                                          std::chrono::duration<double> took);

// "test NAME took 0.612s, over the warning limit of 0.500s for integration tests"
std::string time_limit_sentence(const TestEntry& entry, std::chrono::duration<double> took,
                                const TimeLimitPassed& passed);

}  // namespace harness
