#pragma once
// Which registered tests a run covers, in registry order.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "options.hpp"
#include "test_entry.hpp"

namespace harness {

struct SelectedTest {
    const TestEntry* entry;
    // Reported as ignored without being run.
    bool skip_as_ignored;
};

struct Selection {
    std::vector<SelectedTest> tests;
    std::size_t filtered_out = 0;
};

Selection select_tests(const Options& options, std::span<const TestEntry> registry);

// Puts the tests in the order that `seed` names, the same on every platform.
void shuffle_tests(std::vector<SelectedTest>& tests, std::uint64_t seed);

}  // namespace harness
