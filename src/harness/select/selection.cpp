#include "harness/select/selection.hpp"

#include <algorithm>
#include <random>

namespace harness {
namespace {

bool matches(std::string_view name, std::string_view filter, bool exact) {
    return exact ? name == filter : name.find(filter) != std::string_view::npos;
}

bool any_matches(std::string_view name, const std::vector<std::string>& filters, bool exact) {
    return std::any_of(filters.begin(), filters.end(),
                       [&](const std::string& f) { return matches(name, f, exact); });
}

}  // namespace

Selection select_tests(const SelectionCriteria& criteria, std::span<const TestEntry> registry) {
    Selection selection;
    for (const TestEntry& entry : registry) {
        if (!criteria.run_tests) continue;
        if (!criteria.filters.empty() && !any_matches(entry.name, criteria.filters, criteria.exact))
            continue;
        if (any_matches(entry.name, criteria.skip, criteria.exact)) continue;
        if (criteria.run_ignored == RunIgnored::only && !entry.ignored) continue;
        if (criteria.exclude_should_fail && entry.should_fail) continue;
        const bool skip = entry.ignored && criteria.run_ignored == RunIgnored::no;
        selection.tests.push_back({&entry, skip});
    }
    selection.filtered_out = registry.size() - selection.tests.size();
    return selection;
}

// Fisher-Yates over a generator whose sequence is fixed by the standard.
void shuffle_tests(std::vector<SelectedTest>& tests, std::uint64_t seed) {
    std::mt19937_64 generator(seed);
    for (std::size_t i = tests.size(); i > 1; --i) {
        const std::size_t j = static_cast<std::size_t>(generator() % i);
        std::swap(tests[i - 1], tests[j]);
    }
}

}  // namespace harness
