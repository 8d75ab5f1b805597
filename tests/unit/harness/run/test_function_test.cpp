// Running one test's function: its verdict, and the failure that made it.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/run/failure.hpp"
#include "harness/run/test_function.hpp"
#include "support/fake_host.hpp"

namespace harness {
namespace {

// Runs single test functions through run_test_function and checks the verdict together with the
// failure behind it. Three small functions fail a check, throw an exception or return, and the
// table pairs them with the should_fail mark. Only a row that expects the verdict failed expects a
// failure to be carried.
void fails_check() { fail("first line\nsecond line"); }
void throws_runtime_error() { throw std::runtime_error("disk on fire"); }
void returns() {}

TEST(TestOutcome, CarriesTheFailureThatMadeTheVerdict) {
    struct Case {
        const char* label;
        void (*function)();
        bool should_fail;
        Verdict verdict;
        // Empty when the verdict is passed, since then no failure is carried.
        std::optional<FailureKind> kind;
        std::string message;
    };
    // The should_fail mark turns both endings round: returning becomes a failure of its own kind,
    // and a failed check becomes a pass that leaves no failure behind.
    const std::vector<Case> cases = {
        {"check", fails_check, false, Verdict::failed, FailureKind::check,
         "first line\nsecond line"},
        {"exception", throws_runtime_error, false, Verdict::failed, FailureKind::exception,
         "disk on fire"},
        {"returned though expected to fail", returns, true, Verdict::failed,
         FailureKind::should_have_failed,
         "test sample returned, but it is marked as expected to fail"},
        {"failed as expected", fails_check, true, Verdict::passed, std::nullopt, ""},
        {"passed", returns, false, Verdict::passed, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        harness_test::FakeHost host;
        TestEntry entry;
        entry.name = "sample";
        entry.function = c.function;
        entry.should_fail = c.should_fail;
        std::atomic<bool> hint{false};
        // Capture is on and call traces are off. Capture is needed for the comparison of the
        // report with the captured output.
        const TestOutcome outcome = run_test_function(entry, host, {true, false, &hint});
        EXPECT_EQ(outcome.verdict, c.verdict) << c.label;
        // An assertion that ends the test, because the lines below read the failure and would have
        // nothing to read if it were missing.
        ASSERT_EQ(outcome.failure.has_value(), c.kind.has_value()) << c.label;
        if (!c.kind) continue;
        EXPECT_EQ(outcome.failure->kind, *c.kind) << c.label;
        EXPECT_EQ(outcome.failure->message, c.message) << c.label;
        // The report is what the test's output shows, whole.
        EXPECT_EQ(outcome.failure->report, outcome.captured) << c.label;
        EXPECT_NE(outcome.failure->report.find(c.message), std::string::npos) << c.label;
    }
}

}  // namespace
}  // namespace harness
