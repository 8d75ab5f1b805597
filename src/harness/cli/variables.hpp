#pragma once
// Every environment variable the runner reads, each defined once as a row
// that ties its name, the reader of its kind of value and its line in the
// usage text together, as a flag definition does. A value a reader refuses
// is reported in one form, "NAME is set to "VALUE", but ...", in the words
// of the variable's kind.
//
// Adding a variable is adding a row (and, for a new kind of value, a
// reader): define it with `Variable<Reader>`, list it in its table
// (runner_variables() here, the suite's in golden/suite_variables.hpp), and
// read it with `row.read(lookup)`.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/error.hpp"
#include "platform/text/text.hpp"

namespace harness {

// What the environment gives for a name, as UTF-8: nothing when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char*)>;

// `name` is set to `value`, but `reason`.
[[nodiscard]] platform::Error refused_variable(std::string_view name, std::string_view value,
                                               std::string_view reason);

// The readers, one per kind of value. Each gives what a variable of its kind
// holds from what the environment gives for it (nothing when it is not set):
// a switch and a text are never refused; a checked kind gives its value, or
// the refusal in the words of `should_be`.

// A switch: on when set to any value other than "0", the empty value
// included. It reads a native value as well as text.
struct SwitchReader {
    std::string_view usage;  // the rule, as the usage text gives it

    template <class String>
    bool read(std::string_view, const std::optional<String>& value) const {
        return value.has_value() && !(value->size() == 1 && (*value)[0] == '0');
    }
};

// Text as the environment gives it, UTF-8.
struct TextReader {
    static constexpr std::string_view usage{};  // no rule for the usage text

    std::optional<std::string> read(std::string_view, const std::optional<std::string>& value) const {
        return value;
    }
};

// A path in its native form, which need not be valid Unicode.
struct PathReader {
    static constexpr std::string_view usage{};

    std::optional<std::filesystem::path> read(std::string_view,
                                              const std::optional<platform::NativeString>& value) const {
        if (!value) return std::nullopt;
        return std::filesystem::path(*value);
    }
};

// A value that must follow a rule.
template <class Value>
struct CheckedReader {
    // The value the text holds, or nothing when it breaks the rule.
    std::optional<Value> (*parse)(std::string_view text);
    std::string_view should_be;  // the refusal's words after "but"
    static constexpr std::string_view usage{};

    [[nodiscard]] platform::Result<std::optional<Value>> read(
        std::string_view name, const std::optional<std::string>& text) const {
        if (!text) return std::optional<Value>();
        if (auto value = parse(*text)) return std::optional<Value>(std::move(*value));
        return refused_variable(name, *text, should_be);
    }
};

// A warning and a critical limit in milliseconds.
struct WarnCritical {
    std::chrono::milliseconds warn;
    std::chrono::milliseconds critical;

    bool operator==(const WarnCritical&) const = default;
};

std::optional<std::size_t> parse_positive_integer(std::string_view text);
std::optional<std::size_t> parse_non_negative_integer(std::string_view text);
// 32 bits of seconds: any deadline made of them fits the steady clock.
std::optional<std::chrono::seconds> parse_whole_seconds(std::string_view text);
// "WARN,CRITICAL": two positive numbers, the first not above the second.
std::optional<WarnCritical> parse_warn_critical(std::string_view text);

// Bounded so that a mistyped count is refused in words, not met as a run
// that cannot hold its tests in memory.
inline constexpr std::size_t max_retries = 100;
inline constexpr std::size_t max_repeat = 100'000;
std::optional<std::size_t> parse_retries(std::string_view text);  // 0 to max_retries
std::optional<std::size_t> parse_repeat(std::string_view text);   // 1 to max_repeat

// What a test that passed only on a retry counts as.
enum class FlakyResult { pass, fail };
std::optional<FlakyResult> parse_flaky_result(std::string_view text);  // "pass" or "fail"

inline constexpr SwitchReader on_off{"set to any value other than \"0\" (an empty value included)"};
inline constexpr TextReader utf8_text{};
inline constexpr PathReader native_path{};
inline constexpr CheckedReader<std::size_t> positive_integer{&parse_positive_integer,
                                                             "it should be a positive integer"};
inline constexpr CheckedReader<std::size_t> non_negative_integer{
    &parse_non_negative_integer, "it should be a non-negative integer"};
inline constexpr CheckedReader<std::chrono::seconds> whole_seconds{
    &parse_whole_seconds, "it should be a positive whole number of seconds"};
inline constexpr CheckedReader<std::size_t> retry_count{
    &parse_retries, "it should be a whole number from 0 to 100"};
inline constexpr CheckedReader<std::size_t> repeat_count{
    &parse_repeat, "it should be a whole number from 1 to 100000"};
inline constexpr CheckedReader<FlakyResult> flaky_result{&parse_flaky_result,
                                                         "it should be pass or fail"};
inline constexpr CheckedReader<WarnCritical> warn_critical_ms{
    &parse_warn_critical,
    "it should be WARN,CRITICAL: two positive numbers of milliseconds, the first not above the "
    "second"};

// A variable's row as the usage text lists it; rows with the same help share
// one entry there.
struct VariableRow {
    const char* name;
    std::string_view help;
    std::string_view rule;  // the reader's words for the usage text, if it has some
    bool listed = true;     // false: read, but left out of the usage text
};

// One variable: its name, its reader and its line in the usage text.
template <class Reader>
struct Variable {
    const char* name;
    const Reader* reader;
    std::string_view help;
    bool listed = true;

    // The value in the environment that `lookup` gives (a function from a
    // name to its value, when set), read by the row's reader.
    template <class Lookup>
    auto read(const Lookup& lookup) const {
        return reader->read(name, lookup(name));
    }
    // The value of the variable set to `value`, or not set.
    template <class String>
    auto of(const std::optional<String>& value) const {
        return reader->read(name, value);
    }

    constexpr VariableRow row() const { return {name, help, reader->usage, listed}; }
};

inline constexpr Variable<CheckedReader<std::size_t>> thread_count_var{
    "GOLDEN_TEST_THREADS", &positive_integer,
    "how many tests run at once without --test-threads (a positive integer)"};
inline constexpr Variable<CheckedReader<std::chrono::seconds>> test_timeout_var{
    "GOLDEN_TEST_TIMEOUT", &whole_seconds,
    "a time limit per test, in whole seconds (see Test timeout)"};
inline constexpr Variable<CheckedReader<std::size_t>> retries_var{
    "GOLDEN_TEST_RETRIES", &retry_count,
    "how many more times a failed test runs, each try afresh; one that passes on a retry is "
    "flaky (see Retries and repeated runs)"};
inline constexpr Variable<CheckedReader<FlakyResult>> flaky_result_var{
    "GOLDEN_FLAKY_RESULT", &flaky_result,
    "what a flaky test counts as: pass (the default) or fail"};
inline constexpr Variable<CheckedReader<std::size_t>> repeat_var{
    "GOLDEN_TEST_REPEAT", &repeat_count,
    "how many times each selected test runs, each run afresh (see Retries and repeated runs)"};
inline constexpr Variable<SwitchReader> nocapture_var{"GOLDEN_NOCAPTURE", &on_off,
                                                      "output capture off"};
inline constexpr Variable<SwitchReader> backtrace_var{"GOLDEN_BACKTRACE", &on_off,
                                                      "a call trace in failure reports"};
inline constexpr Variable<SwitchReader> experimental_var{"GOLDEN_EXPERIMENTAL", &on_off,
                                                         "the experimental options allowed"};

// The --ensure-time budget of each kind of test, indexed by TestKind.
inline constexpr std::string_view budget_help =
    "the limits of --ensure-time for each kind of test (see Time budgets)";
inline constexpr Variable<CheckedReader<WarnCritical>> time_budget_vars[] = {
    {"GOLDEN_TEST_TIME_UNIT", &warn_critical_ms, budget_help},
    {"GOLDEN_TEST_TIME_INTEGRATION", &warn_critical_ms, budget_help},
    {"GOLDEN_TEST_TIME_DOC", &warn_critical_ms, budget_help},
};

// Build systems that spread test shards over machines set these.
inline constexpr std::string_view shard_help =
    "run only one shard of the selection: test i of it belongs to shard i modulo the total, and "
    "shards are counted from 0; both are set or neither";
inline constexpr Variable<CheckedReader<std::size_t>> total_shards_var{
    "TEST_TOTAL_SHARDS", &positive_integer, shard_help};
inline constexpr Variable<CheckedReader<std::size_t>> shard_index_var{
    "TEST_SHARD_INDEX", &non_negative_integer, shard_help};
// Touched to tell the build system that the program understands sharding.
inline constexpr Variable<TextReader> shard_status_var{
    "TEST_SHARD_STATUS_FILE", &utf8_text, "a file touched to say that sharding is understood"};
// A path a build system gives for the JUnit report, written besides the
// report that --format asks for.
inline constexpr Variable<TextReader> xml_output_var{
    "XML_OUTPUT_FILE", &utf8_text, "a file that also receives the JUnit report, whatever --format says"};
// A build system's test filter, read as one more positional filter.
inline constexpr Variable<TextReader> name_filter_var{
    "TESTBRIDGE_TEST_ONLY", &utf8_text,
    "one more filter, as if given on the command line, when set and not empty"};

// The runner's own variables, in the order the usage text lists them.
std::span<const VariableRow> runner_variables();

}  // namespace harness
