#pragma once
// Every environment variable the runner reads, in one table: its name, the
// rule its value follows, and its line in the usage text. A refused value is
// reported in one form, "NAME is set to "VALUE", but ...".

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/error.hpp"

namespace harness {

inline constexpr const char* thread_count_var = "GOLDEN_TEST_THREADS";
inline constexpr const char* stop_after_var = "GOLDEN_TEST_TIMEOUT";
inline constexpr const char* nocapture_var = "GOLDEN_NOCAPTURE";
inline constexpr const char* backtrace_var = "GOLDEN_BACKTRACE";
inline constexpr const char* experimental_var = "GOLDEN_EXPERIMENTAL";
// The --ensure-time budget of each kind of test, indexed by TestKind.
inline constexpr const char* time_budget_vars[] = {
    "GOLDEN_TEST_TIME_UNIT", "GOLDEN_TEST_TIME_INTEGRATION", "GOLDEN_TEST_TIME_DOC"};
// Build systems that spread test shards over machines set these.
inline constexpr const char* total_shards_var = "TEST_TOTAL_SHARDS";
inline constexpr const char* shard_index_var = "TEST_SHARD_INDEX";
// Touched to tell the build system that the program understands sharding.
inline constexpr const char* shard_status_var = "TEST_SHARD_STATUS_FILE";
// A path a build system gives for the JUnit report, written besides the
// report that --format asks for.
inline constexpr const char* xml_output_var = "XML_OUTPUT_FILE";
// A build system's test filter, read as one more positional filter.
inline constexpr const char* name_filter_var = "TESTBRIDGE_TEST_ONLY";

// What a variable's value must be.
enum class VariableRule {
    on_off,                // a switch: on when set to anything but "0"
    positive_integer,
    non_negative_integer,
    whole_seconds,         // a positive whole number of seconds
    warn_critical_ms,      // WARN,CRITICAL in milliseconds
    file_path,
    text,
};

struct EnvVariable {
    const char* name;
    VariableRule rule;
    // Its line in the usage text; rows with the same help share one entry.
    std::string_view help;
};

// The runner's own variables, in the order the usage text lists them.
std::span<const EnvVariable> runner_variables();

// The one rule for the on/off variables (experimental options, capture off,
// call traces): on when set to any value other than "0", the empty value
// included.
bool switch_on(const std::optional<std::string>& env_value);
// That rule in words, as the usage text gives it.
inline constexpr std::string_view switch_rule =
    "set to any value other than \"0\" (an empty value included)";

// `name` is set to `value`, but `reason`.
[[nodiscard]] platform::Error refused_variable(std::string_view name, std::string_view value,
                                               std::string_view reason);
// ... but it should be what the table's rule for `name` asks.
[[nodiscard]] platform::Error refused_variable(std::string_view name, std::string_view value);

}  // namespace harness
