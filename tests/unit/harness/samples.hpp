#pragma once
// Small test functions for in-process runs of the runner. Their failed checks
// stand at fixed lines of samples.cpp, which the baselines show (under the
// name harness_samples.cpp).

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness/run/test_context.hpp"
#include "harness/run/test_timeout.hpp"
#include "support/fake_host.hpp"

namespace harness_test::samples {

// The host of the run in progress, for samples that watch the report.
inline FakeHost* host = nullptr;

// What the recording samples saw, keyed by the name their thread was given.
struct Sighting {
    std::optional<std::string> thread_name;
    std::thread::id thread_id;
    std::string stdout_so_far;
    std::optional<std::chrono::seconds> test_timeout;
};
std::vector<Sighting> sightings();
void clear_sightings();

// The path of harness_samples.cpp as failure reports show it.
const char* source_file();

void passes();
void prints_and_passes();
void fails_equal_ints();
void fails_equal_bytes();
void fails_assert();
void prints_then_fails();
void throws_other();
void waits_for_partner();  // ends after "test partner ... ok" was reported
void records();            // notes its thread and the report so far, then passes
void waits_long();         // ends a while after its long-running warning
void prints_hostile_then_fails();  // control characters, noncharacters, bad UTF-8, CR, markup
void takes_300ms();        // moves the host's clock on by 300 ms
void interrupts();         // interrupts the run (SIGINT) and passes
void waits_for_interrupt();  // passes once the run was interrupted
void fails_then_interrupted();  // fails; the run is interrupted while the failure is reported
void fails_on_first_try();       // fails on try 1 of a retried test, prints and passes on the others
void fails_on_second_run();      // fails on run 2 of a repeated test, passes on the others
void fails_then_interrupts();    // fails on try 1; on try 2 interrupts the run (SIGINT) and passes

}  // namespace harness_test::samples
