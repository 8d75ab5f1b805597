#pragma once
// The runner's command line: the option table, the tokenizer and the checks
// of the options' values. Pure functions; what the options and the
// environment make of a run together is settings.hpp's.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harness/base/choices.hpp"
#include "platform/base/error.hpp"

namespace harness {

// The largest shuffle seed: every seed printed stays a whole number that
// readers holding JSON numbers as doubles keep exactly (2^53 - 1).
inline constexpr std::uint64_t max_exact_seed = (std::uint64_t{1} << 53) - 1;

struct Options {
    std::vector<std::string> filters;
    std::vector<std::string> skip;
    bool exact = false;
    bool list = false;
    std::optional<std::size_t> test_threads;
    bool no_capture = false;
    bool show_output = false;
    ReportFormat format = ReportFormat::pretty;
    ColorChoice color = ColorChoice::auto_detect;
    RunIgnored run_ignored = RunIgnored::no;
    bool help = false;  // -h / --help: the usage text, nothing else
    bool run_tests = true;
    bool run_benches = false;
    std::optional<std::string> logfile;

    // Experimental; only reachable when experimental options are enabled.
    bool fail_fast = false;
    bool shuffle = false;
    std::optional<std::uint64_t> shuffle_seed;
    bool report_time = false;
    bool ensure_time = false;
    bool exclude_should_fail = false;
    bool force_run_in_process = false;

    bool operator==(const Options&) const = default;
};

// `args` excludes the program's path. A refused command line gives an error
// whose message is the refusal, without the "error: " prefix.
[[nodiscard]] platform::Result<Options> parse_options(std::span<const std::string> args,
                                                      bool experimental_enabled);

enum class OptionId {
    exact, skip, list, test_threads, no_capture, nocapture, show_output, quiet, format,
    color, ignored, include_ignored, test, bench, logfile, help,
    unstable, fail_fast, shuffle, shuffle_seed, report_time, ensure_time,
    force_run_in_process, exclude_should_fail,
};

namespace option_flag {
inline constexpr unsigned plain = 0;
inline constexpr unsigned repeatable = 1;    // may be given more than once
inline constexpr unsigned experimental = 2;  // refused unless experimental options are enabled
inline constexpr unsigned hidden = 4;        // not shown in the usage text
}  // namespace option_flag

struct OptionInfo {
    OptionId id;
    std::string_view long_name;  // empty: short only
    char short_name;             // 0: long only
    std::string_view value;      // the value's name in the usage text; empty: takes none
    unsigned flags;
    std::string_view help;       // the usage text's lines for it, already wrapped

    bool has(unsigned flag) const { return (flags & flag) != 0; }
    bool takes_value() const { return !value.empty(); }
};

// Every option, in the order the usage text lists them.
std::span<const OptionInfo> option_table();

}  // namespace harness
