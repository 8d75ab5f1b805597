#pragma once
// Which registered tests a run covers, in registry order.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "harness/base/choices.hpp"
#include "harness/base/test_entry.hpp"

namespace harness {

// What picks the tests: name filters, --skip filters and the marks asked for.
struct SelectionCriteria {
    std::vector<std::string> filters;
    std::vector<std::string> skip;
    bool exact = false;
    RunIgnored run_ignored = RunIgnored::no;
    bool run_tests = true;  // every registered entry is a test; none is a benchmark
    bool exclude_should_fail = false;

    bool operator==(const SelectionCriteria&) const = default;
};

struct SelectedTest {
    const TestEntry* entry;
    // Reported as ignored without being run.
    bool skip_as_ignored;
};

struct Selection {
    std::vector<SelectedTest> tests;
    std::size_t filtered_out = 0;
};

Selection select_tests(const SelectionCriteria& criteria, std::span<const TestEntry> registry);

// Puts the tests in the order that `seed` names, the same on every platform.
void shuffle_tests(std::vector<SelectedTest>& tests, std::uint64_t seed);

}  // namespace harness
