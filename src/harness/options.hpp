#pragma once
// The runner's command line and the settings it derives from the command line
// and the environment. All pure functions.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace harness {

// The runner's environment variables.
inline constexpr const char* thread_count_var = "GOLDEN_TEST_THREADS";
inline constexpr const char* nocapture_var = "GOLDEN_NOCAPTURE";
inline constexpr const char* backtrace_var = "GOLDEN_BACKTRACE";
inline constexpr const char* experimental_var = "GOLDEN_EXPERIMENTAL";
inline constexpr const char* timeout_var = "GOLDEN_TEST_TIMEOUT";

enum class ColorChoice { auto_detect, always, never };
enum class ReportFormat { pretty, terse, json, junit };
enum class RunIgnored { no, yes, only };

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

// The one rule for the runner's on/off variables (experimental options,
// capture off, call traces): on when set to any value other than "0", the
// empty value included.
bool switch_on(const std::optional<std::string>& env_value);
// That rule in words, as the usage text gives it.
inline constexpr std::string_view switch_rule =
    "set to any value other than \"0\" (an empty value included)";

// The usage text of -h / --help.
std::string usage_text(std::string_view program);

// --test-threads, else the environment variable, else the processors
// available, else 1. The error's message is the whole refusal.
[[nodiscard]] platform::Result<std::size_t> resolve_thread_count(
    std::optional<std::size_t> from_option, const std::optional<std::string>& env_value,
    unsigned available);

bool capture_enabled(bool no_capture_flag, const std::optional<std::string>& env_value);
bool colour_enabled(ColorChoice choice, bool capture, bool stdout_is_console);

}  // namespace harness
