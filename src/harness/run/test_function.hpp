#pragma once
// Running one test's function on the calling thread: its context set up, its
// failure caught and reported, its verdict judged.

#include <atomic>
#include <chrono>
#include <optional>

#include "harness/base/host.hpp"
#include "harness/base/outcome.hpp"
#include "harness/base/test_entry.hpp"
#include "harness/run/test_context.hpp"

namespace harness {

struct TestRunSettings {
    bool capture = true;
    bool want_backtrace = false;
    // The call-trace hint's flag; null means the process-wide one.
    std::atomic<bool>* hint_given = nullptr;
    // Where output goes while capture is off.
    OutStream uncaptured = OutStream::out;
    // Each test's opt-in timeout, counted from its start; none: no timeout.
    std::optional<std::chrono::seconds> test_timeout = std::nullopt;
    // Set once the run is interrupted; null: it never is.
    const std::atomic<bool>* interrupted = nullptr;
};

TestOutcome run_test_function(const TestEntry& entry, Host& host, const TestRunSettings& settings,
                              const Attempt& attempt = {});

}  // namespace harness
