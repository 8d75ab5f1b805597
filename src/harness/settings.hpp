#pragma once
// Every setting of a run, resolved in one step from the parsed command line
// and the environment: one Settings value, or the one refusal that stops the
// run before anything is run.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "harness/base/choices.hpp"
#include "harness/base/host.hpp"
#include "harness/cli/options.hpp"
#include "harness/cli/time_budget.hpp"
#include "harness/cli/variables.hpp"
#include "harness/select/selection.hpp"
#include "harness/select/sharding.hpp"
#include "platform/base/error.hpp"

namespace harness {

// The suite's own check of a run that will run tests (not of a list, nor of
// the usage text): an error is the refusal that stops the run before anything
// runs.
using RunCheck = std::function<platform::Status()>;

// What the settings are resolved against besides the command line.
struct Surroundings {
    EnvLookup env;
    unsigned processors = 0;  // 0 when unknown
    bool stdout_is_console = false;
    RunCheck check_run = {};  // none: no check
};

struct Settings {
    bool list = false;  // list the selected tests instead of running them
    SelectionCriteria selection;
    std::optional<Shard> shard;
    std::optional<std::string> shard_status_file;
    bool shuffle = false;
    std::optional<std::uint64_t> shuffle_seed;  // none: taken from the clock

    ReportFormat format = ReportFormat::pretty;
    bool colour = false;
    bool report_time = false;
    bool show_output = false;
    std::optional<std::string> logfile;
    std::optional<std::string> xml_output_file;

    // How the tests run. A list runs none: these are then not read from the
    // environment, and a bad value there does not stop it.
    std::size_t thread_count = 1;
    bool fail_fast = false;
    bool capture = true;
    // Where test output goes while capture is off: a machine-readable report
    // keeps standard output to itself.
    OutStream uncaptured = OutStream::out;
    bool backtrace = false;
    std::optional<std::chrono::seconds> test_timeout;  // GOLDEN_TEST_TIMEOUT
    std::optional<TimeBudgets> time_budgets;         // with --ensure-time
    std::size_t retries = 0;                          // GOLDEN_TEST_RETRIES
    FlakyResult flaky_result = FlakyResult::pass;     // GOLDEN_FLAKY_RESULT
    std::size_t repeat = 1;                           // GOLDEN_TEST_REPEAT

    bool operator==(const Settings&) const = default;
};

// Whether the experimental options may be given; the command line is
// parsed with this answer.
bool experimental_allowed(const Surroundings& around);

// The error's message is the whole refusal, without the "error: " prefix;
// the suite's check is made first.
[[nodiscard]] platform::Result<Settings> resolve_settings(const Options& options,
                                                          const Surroundings& around);

// The filters of the command line, and `name_filter` (the build system's
// variable) as one more when it is set and not empty.
SelectionCriteria selection_criteria(const Options& options,
                                     const std::optional<std::string>& name_filter);

// --test-threads, else the environment variable, else the processors
// available, else 1. The error's message is the whole refusal.
[[nodiscard]] platform::Result<std::size_t> resolve_thread_count(
    std::optional<std::size_t> from_option, const std::optional<std::string>& env_value,
    unsigned available);

bool capture_enabled(bool no_capture_flag, const std::optional<std::string>& env_value);
bool colour_enabled(ColorChoice choice, bool capture, bool stdout_is_console);

}  // namespace harness
