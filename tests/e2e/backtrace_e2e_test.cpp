// Call traces of the Debug suite name the functions on the way to a failed
// check: with their source lines where addr2line is on the search path, by
// the exported names alone where it is not.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "suite_fixture.hpp"
#include "support/case_name.hpp"
#include "support/scratch.hpp"

namespace {

using namespace suite_fixture;

struct TraceCase {
    const char* name;
    bool addr2line_reachable;
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
};

class DebugCallTrace : public testing::TestWithParam<TraceCase> {};

TEST_P(DebugCallTrace, NamesTheFunctions) {
    if (!GOLDEN_DEBUG_BUILD) GTEST_SKIP() << "call traces name functions in the Debug build";
    const TraceCase& c = GetParam();
    const platform::TempDir empty = test_support::scratch_dir();
    SuiteOptions options{.rules = "setup testid\texit=5\n",
                         .args = {"--exact", "golden_setup"},
                         .env = {{"GOLDEN_BACKTRACE", "1"}}};
    if (!c.addr2line_reachable) options.env.emplace_back("PATH", empty.path().string());
    const SuiteRun run = run_suite(options);
    ASSERT_EQ(run.status, 101) << run.out;
    const auto trace_at = run.out.find("call trace:\n");
    ASSERT_NE(trace_at, std::string::npos) << run.out;
    const std::string trace = run.out.substr(trace_at);
    for (const auto& part : c.shown) EXPECT_NE(trace.find(part), std::string::npos) << part << "\n" << trace;
    for (const auto& part : c.not_shown) EXPECT_EQ(trace.find(part), std::string::npos) << part << "\n" << trace;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DebugCallTrace,
    testing::Values(
        // The failing test is a function of the suite's own file, known to
        // addr2line by its debug information.
        TraceCase{"with addr2line", true,
                  {"golden_setup()", "golden_drel.cpp:", "harness::fail("}, {}},
        TraceCase{"without addr2line", false,
                  {"harness::fail(", "platform::capture_backtrace"}, {"golden_drel.cpp:"}}),
    test_support::CaseName());

}  // namespace
