#pragma once
// The test runner: options, selection, threads, capture, report, exit status.

#include <span>
#include <string>
#include <vector>

#include "test_entry.hpp"

namespace harness {

// Runs the registry as the command line asks and returns the exit status
// (0, or 101 when a test failed or the runner met an error of its own).
// `args` holds the program's path first.
int run_tests(const std::vector<std::string>& args, std::span<const TestEntry> registry);

// The program entry's hand-over: returns on success, ends the process with
// status 101 otherwise.
void test_main(int argc, char** argv, std::span<const TestEntry> registry);

}  // namespace harness
