#include "suite_main.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "golden_store.hpp"
#include "golden_update.hpp"
#include "harness/options.hpp"
#include "harness/run_error.hpp"
#include "harness/runner.hpp"
#include "platform/interrupt/interrupt.hpp"
#include "platform/system/system.hpp"
#include "suite_variables.hpp"
#include "tool.hpp"

namespace golden {
namespace {

// Whether the command line asks for tests to run, rather than for the usage
// text or the list; a command line the runner will refuse runs nothing either.
bool runs_tests(const std::vector<std::string>& args) {
    const std::span<const std::string> rest =
        args.empty() ? std::span<const std::string>() : std::span(args).subspan(1);
    const auto options = harness::parse_options(rest, true);
    return options && !options.value().help && !options.value().list;
}

int run(const std::vector<std::string>& args, std::span<const harness::TestEntry> registry) {
    harness::Host& host = harness::platform_host();
    if (runs_tests(args))
        if (const auto refusal = update_refusal())
            return harness::run_error::stopped(host, harness::run_error::refused(*refusal));
    const int status = harness::run_tests(args, registry, host, {.suite_variables = suite_variables});
    // Also after a failure or an interrupt: what the passing tests wrote stays written.
    if (const std::string lines = updated_lines(); !lines.empty())
        (void)host.write(harness::OutStream::err, lines);
    return status;
}

}  // namespace

void suite_main(int argc, char** argv, std::span<const harness::TestEntry> registry) {
    int status = 0;
    {
        // Interrupts are caught from here, before the notes make their probe
        // folder, and kept for the runner's watch. Should the hold fail, the
        // runner's watch meets the same failure and says so.
        const auto held = platform::InterruptHold::start();
        write_run_notes();
        status = run(platform::command_line_args(argc, argv), registry);
    }
    if (status == 0) return;
    std::fflush(nullptr);
    std::exit(status);
}

}  // namespace golden
