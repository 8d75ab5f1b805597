// A test's output facility: what a test writes is captured while capture is
// on and goes straight to the chosen stream otherwise, with the failure
// report and, when asked for, its call trace.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "harness/run/failure.hpp"
#include "harness/run/output.hpp"
#include "harness/run/test_function.hpp"
#include "support/fake_host.hpp"

namespace harness {
namespace {

TEST(TestOutput, CapturedWhileCaptureIsOnElseStraightToTheChosenStream) {
    struct Case {
        bool capture;
        OutStream uncaptured;
    };
    for (const Case& c : {Case{true, OutStream::out}, Case{true, OutStream::err},
                          Case{false, OutStream::out}, Case{false, OutStream::err}}) {
        harness_test::FakeHost host;
        TestEntry entry;
        entry.name = "printer";
        entry.function = [] {
            test_print("one ");
            test_print("two\n");
            fail("stop");
        };
        std::atomic<bool> hint{false};
        const TestOutcome outcome =
            run_test_function(entry, host, {c.capture, false, &hint, c.uncaptured});
        ASSERT_EQ(outcome.verdict, Verdict::failed);
        ASSERT_TRUE(outcome.failure);
        const std::string written = "one two\n" + outcome.failure->report;
        const bool to_err = !c.capture && c.uncaptured == OutStream::err;
        const bool to_out = !c.capture && c.uncaptured == OutStream::out;
        EXPECT_EQ(outcome.captured, c.capture ? written : "");
        EXPECT_EQ(host.out(), to_out ? written : "");
        EXPECT_EQ(host.err(), to_err ? written : "");
    }
}

TEST(TestOutput, CallTraceOnlyWhenAskedFor) {
    for (bool want : {false, true}) {
        harness_test::FakeHost host;
        TestEntry entry;
        entry.name = "tracer";
        entry.function = [] { fail("stop"); };
        std::atomic<bool> hint{false};
        const TestOutcome outcome = run_test_function(entry, host, {true, want, &hint});
        EXPECT_EQ(outcome.verdict, Verdict::failed);
        EXPECT_EQ(outcome.captured.find("call trace:\n  0: frame of the failed check\n") !=
                      std::string::npos,
                  want)
            << outcome.captured;
        // With traces on, the hint would tell what is already done.
        EXPECT_EQ(outcome.captured.find("hint: ") != std::string::npos, !want) << outcome.captured;
        EXPECT_TRUE(hint.load());
    }
}

}  // namespace
}  // namespace harness
