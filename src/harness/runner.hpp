#pragma once
// The test runner's entry: options, selection, threads, capture, report, exit status.

#include <atomic>
#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "harness/base/host.hpp"
#include "harness/base/test_entry.hpp"
#include "harness/cli/variables.hpp"
#include "harness/settings.hpp"

namespace harness {

// What the caller may set of a run besides the command line.
struct RunConfig {
    // The variables the suite reads itself, for the usage text; the runner
    // names no suite's variable or tool of its own.
    std::span<const VariableRow> suite_variables;
    // The suite's own check of a run that will run tests.
    RunCheck check_run;
    // Told the run's settings once they are resolved, before anything of the
    // run is made, so that the suite reads none of the runner's variables
    // itself (the shard its kept files are zipped by).
    std::function<void(const Settings&)> begin_run;
    // How long a test runs before it is reported as still running (parallel mode).
    std::chrono::steady_clock::duration long_running_after = std::chrono::seconds(60);
    // The call-trace hint's flag; null means the process-wide one.
    std::atomic<bool>* hint_given = nullptr;
};

// Runs the registry as the command line asks and returns the exit status
// (0, or 101 when a test failed or the runner met an error of its own, or the
// interrupt's own status when one stopped the run).
// `args` holds the program's path first.
int run_tests(const std::vector<std::string>& args, std::span<const TestEntry> registry,
              Host& host = platform_host(), const RunConfig& config = {});

}  // namespace harness
