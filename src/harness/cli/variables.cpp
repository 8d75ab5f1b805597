#include "harness/cli/variables.hpp"

#include <cstdint>

#include "platform/text/parse_int.hpp"

namespace harness {
namespace {

constexpr VariableRow table[] = {
    thread_count_var.row(),    test_timeout_var.row(),    retries_var.row(),
    flaky_result_var.row(),    repeat_var.row(),          nocapture_var.row(),
    backtrace_var.row(),       experimental_var.row(),    time_budget_vars[0].row(),
    time_budget_vars[1].row(), time_budget_vars[2].row(), total_shards_var.row(),
    shard_index_var.row(),     shard_status_var.row(),    xml_output_var.row(),
    name_filter_var.row(),
};

}  // namespace

std::span<const VariableRow> runner_variables() { return table; }

platform::Error refused_variable(std::string_view name, std::string_view value,
                                 std::string_view reason) {
    return platform::custom_error(platform::ErrorKind::invalid_input,
                                  std::string(name) + " is set to \"" + std::string(value) +
                                      "\", but " + std::string(reason));
}

std::optional<std::size_t> parse_non_negative_integer(std::string_view text) {
    auto n = platform::parse_int<std::size_t>(text);
    if (!n) return std::nullopt;
    return n.value();
}

std::optional<std::size_t> parse_positive_integer(std::string_view text) {
    auto n = parse_non_negative_integer(text);
    if (n == std::size_t{0}) return std::nullopt;
    return n;
}

std::optional<std::chrono::seconds> parse_whole_seconds(std::string_view text) {
    auto n = platform::parse_int<std::uint32_t>(text);
    if (!n || n.value() == 0) return std::nullopt;
    return std::chrono::seconds(n.value());
}

std::optional<std::size_t> parse_retries(std::string_view text) {
    auto n = parse_non_negative_integer(text);
    if (!n || *n > max_retries) return std::nullopt;
    return n;
}

std::optional<std::size_t> parse_repeat(std::string_view text) {
    auto n = parse_positive_integer(text);
    if (!n || *n > max_repeat) return std::nullopt;
    return n;
}

std::optional<FlakyResult> parse_flaky_result(std::string_view text) {
    if (text == "pass") return FlakyResult::pass;
    if (text == "fail") return FlakyResult::fail;
    return std::nullopt;
}

std::optional<WarnCritical> parse_warn_critical(std::string_view text) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto warn = parse_positive_integer(text.substr(0, comma));
    auto critical = parse_non_negative_integer(text.substr(comma + 1));
    if (!warn || !critical || *warn > *critical) return std::nullopt;
    return WarnCritical{std::chrono::milliseconds(*warn), std::chrono::milliseconds(*critical)};
}

}  // namespace harness
