#include "time_limits.hpp"

#include "platform/parse_int.hpp"

#include "formatter.hpp"
#include "options.hpp"

namespace harness {

std::string_view kind_name(TestKind kind) {
    switch (kind) {
        case TestKind::unit: return "unit";
        case TestKind::integration: break;
        case TestKind::doc: return "doc";
    }
    return "integration";
}

const char* time_limit_var(TestKind kind) {
    switch (kind) {
        case TestKind::unit: return "GOLDEN_TEST_TIME_UNIT";
        case TestKind::integration: break;
        case TestKind::doc: return "GOLDEN_TEST_TIME_DOC";
    }
    return "GOLDEN_TEST_TIME_INTEGRATION";
}

TimeLimits default_time_limits(TestKind kind) {
    using std::chrono::milliseconds;
    // A unit test calls code in-process; the others start programs.
    if (kind == TestKind::unit) return {milliseconds(50), milliseconds(100)};
    return {milliseconds(500), milliseconds(1000)};
}

namespace {

std::optional<TimeLimits> parse_limits(std::string_view text) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto warn = platform::parse_int<std::size_t>(text.substr(0, comma));
    auto critical = platform::parse_int<std::size_t>(text.substr(comma + 1));
    if (!warn || !critical || warn.value() == 0 || warn.value() > critical.value())
        return std::nullopt;
    return TimeLimits{std::chrono::milliseconds(warn.value()),
                      std::chrono::milliseconds(critical.value())};
}

}  // namespace

platform::Result<TimeLimitTable> resolve_time_limits(
    const std::function<std::optional<std::string>(const char*)>& env) {
    TimeLimitTable table{};
    for (TestKind kind : test_kinds) {
        table.of(kind) = default_time_limits(kind);
        const auto value = env(time_limit_var(kind));
        if (!value) continue;
        auto limits = parse_limits(*value);
        if (!limits)
            return platform::custom_error(
                platform::ErrorKind::invalid_input,
                std::string(time_limit_var(kind)) + " is set to \"" + *value +
                    "\", but it should be WARN,CRITICAL: two positive numbers of milliseconds, "
                    "the first not above the second");
        table.of(kind) = *limits;
    }
    return table;
}

std::optional<TimeLimitPassed> check_time(const TimeLimits& limits,
                                          std::chrono::duration<double> took) {
    if (took > limits.critical) return TimeLimitPassed{TimeLimitKind::critical, limits.critical};
    if (took > limits.warn) return TimeLimitPassed{TimeLimitKind::warn, limits.warn};
    return std::nullopt;
}

std::string time_limit_sentence(const TestEntry& entry, std::chrono::duration<double> took,
                                const TimeLimitPassed& passed) {
    return "test " + std::string(entry.name) + " took " + fixed_decimal(took.count(), 3) +
           "s, over the " + (passed.kind == TimeLimitKind::warn ? "warning" : "critical") +
           " limit of " + fixed_decimal(passed.limit.count(), 3) + "s for " +
           std::string(kind_name(entry.kind)) + " tests";
}

}  // namespace harness
