#pragma once
// A whole run with its host injected: what run_tests does, callable in-process.

#include <atomic>
#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "host.hpp"
#include "test_entry.hpp"

namespace harness {

inline constexpr unsigned long_running_seconds = 60;

struct RunConfig {
    // When a still-running test is reported (parallel mode); the report
    // always says long_running_seconds.
    std::chrono::steady_clock::duration long_running_after = std::chrono::seconds(long_running_seconds);
    // The call-trace hint's flag; null means the process-wide one.
    std::atomic<bool>* hint_given = nullptr;
};

// `args` holds the program's path first. Returns 0 or 101.
int run_tests_with(const std::vector<std::string>& args, std::span<const TestEntry> registry,
                   Host& host, const RunConfig& config = {});

}  // namespace harness
