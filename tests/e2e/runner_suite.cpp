// A suite of fixed tests with golden_drel's own entry, for the end-to-end
// tests of the runner's report: its registry stays as it is when scenarios
// are added to the real one. Its tests are the runner's in-process samples.

#include "golden/suite_main.hpp"
#include "harness/base/test_entry.hpp"
#include "unit/harness/samples.hpp"

namespace {

namespace samples = harness_test::samples;

constexpr harness::TestEntry entry(std::string_view name, void (*function)()) {
    harness::TestEntry e;
    e.name = name;
    e.function = function;
    return e;
}

// Names in ascending byte order, chosen for filters: three pass, two fail.
constexpr harness::TestEntry registry[] = {
    entry("a_passes", samples::passes),
    entry("b_prints_and_passes", samples::prints_and_passes),
    entry("c_fails", samples::fails_equal_ints),
    entry("d_passes", samples::passes),
    entry("e_prints_then_fails", samples::prints_then_fails),
};

}  // namespace

int main(int argc, char** argv) {
    golden::suite_main(argc, argv, registry);
    return 0;
}
