#include "suite_main.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "golden/case_test.hpp"
#include "golden_store.hpp"
#include "golden_update.hpp"
#include "harness/runner.hpp"
#include "platform/interrupt/interrupt.hpp"
#include "platform/process/owner.hpp"
#include "platform/system/system.hpp"
#include "suite_variables.hpp"
#include "golden/kept_place.hpp"
#include "golden/run_check.hpp"
#include "golden/run_notes.hpp"

namespace golden {
namespace {

// A line the person typed on standard input; nothing at its end.
std::optional<std::string> typed_line() {
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    return line;
}

int run(const std::vector<std::string>& args, std::span<const harness::TestEntry> registry) {
    harness::Host& host = harness::platform_host();
    const int status = harness::run_tests(
        args, registry, host,
        {.suite_variables = suite_variables,
         .check_run = suite_run_check(registry),
         .begin_run = [](const harness::Settings& settings) { decide_kept_place(settings.shard); }});
    // Also after a failure or an interrupt: what the passing tests wrote stays written.
    return finish_update(status, registry, host, typed_line);
}

}  // namespace

void suite_main(int argc, char** argv, std::span<const harness::TestEntry> registry) {
    int status = 0;
    {
        // While the suite is small and has one thread.
        platform::prepare_process_owners();
        // Interrupts are caught from here, before the notes check the
        // temporary folder, and kept for the runner's watch. Should the hold fail, the
        // runner's watch meets the same failure and says so.
        const auto held = platform::InterruptHold::start();
        write_run_notes();
        // The case files are read as the suite starts: a case added needs no rebuild.
        std::vector<std::string> notes;
        const std::vector<harness::TestEntry> entries = with_case_files(registry, golden_dir(), notes);
        for (const std::string& note : notes) write_note(note);
        status = run(platform::command_line_args(argc, argv), entries);
    }
    if (status == 0) return;
    std::fflush(nullptr);
    std::exit(status);
}

}  // namespace golden
