#include "variables.hpp"

#include <array>

namespace harness {
namespace {

constexpr std::string_view budget_help =
    "the limits of --ensure-time for each kind of test (see Time limits)";
constexpr std::string_view shard_help =
    "run only one shard of the selection: test i of it belongs to shard i modulo the total, and "
    "shards are counted from 0; both are set or neither";

constexpr std::array<EnvVariable, 13> table{{
    {thread_count_var, VariableRule::positive_integer,
     "how many tests run at once without --test-threads (a positive integer)"},
    {stop_after_var, VariableRule::whole_seconds,
     "a time limit per test, in whole seconds (see Time limit)"},
    {nocapture_var, VariableRule::on_off, "output capture off"},
    {backtrace_var, VariableRule::on_off, "a call trace in failure reports"},
    {experimental_var, VariableRule::on_off, "the experimental options allowed"},
    {time_budget_vars[0], VariableRule::warn_critical_ms, budget_help},
    {time_budget_vars[1], VariableRule::warn_critical_ms, budget_help},
    {time_budget_vars[2], VariableRule::warn_critical_ms, budget_help},
    {total_shards_var, VariableRule::positive_integer, shard_help},
    {shard_index_var, VariableRule::non_negative_integer, shard_help},
    {shard_status_var, VariableRule::file_path, "a file touched to say that sharding is understood"},
    {xml_output_var, VariableRule::file_path,
     "a file that also receives the JUnit report, whatever --format says"},
    {name_filter_var, VariableRule::text,
     "one more filter, as if given on the command line, when set and not empty"},
}};

std::string_view should_be(VariableRule rule) {
    switch (rule) {
        case VariableRule::positive_integer: return "it should be a positive integer";
        case VariableRule::non_negative_integer: return "it should be a non-negative integer";
        case VariableRule::whole_seconds: return "it should be a positive whole number of seconds";
        case VariableRule::warn_critical_ms:
            return "it should be WARN,CRITICAL: two positive numbers of milliseconds, the first "
                   "not above the second";
        case VariableRule::on_off:
        case VariableRule::file_path:
        case VariableRule::text: break;
    }
    return "it cannot be used";
}

}  // namespace

std::span<const EnvVariable> runner_variables() { return table; }

bool switch_on(const std::optional<std::string>& env_value) {
    return env_value.has_value() && *env_value != "0";
}

platform::Error refused_variable(std::string_view name, std::string_view value,
                                 std::string_view reason) {
    return platform::custom_error(platform::ErrorKind::invalid_input,
                                  std::string(name) + " is set to \"" + std::string(value) +
                                      "\", but " + std::string(reason));
}

platform::Error refused_variable(std::string_view name, std::string_view value) {
    for (const EnvVariable& row : table)
        if (row.name == name) return refused_variable(name, value, should_be(row.rule));
    return refused_variable(name, value, should_be(VariableRule::text));
}

}  // namespace harness
