// The failure mechanism: messages of failed checks, and what a test's
// output facility does with them.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <stdexcept>

#include "harness/failure.hpp"
#include "harness/failure_report.hpp"
#include "harness/formatter.hpp"
#include "harness/output.hpp"
#include "harness/test_function.hpp"
#include "support/fake_host.hpp"
#include "support/failure_of.hpp"

namespace harness {
namespace {

TEST(ShowValue, IntegersAndBytes) {
    EXPECT_EQ(show_value(std::int64_t{0}), "0");
    EXPECT_EQ(show_value(std::int64_t{-101}), "-101");
    EXPECT_EQ(show_value(std::int64_t{INT64_MIN}), "-9223372036854775808");
    EXPECT_EQ(show_value(std::vector<std::uint8_t>{}), "[]");
    EXPECT_EQ(show_value(std::vector<std::uint8_t>{104, 105}), "[104, 105]");
    EXPECT_EQ(show_value(std::vector<std::uint8_t>{0, 255, 10}), "[0, 255, 10]");
}

using test_support::caught_failure;
using test_support::failure_of;

TEST(AssertEq, ShowsActualFirstThenExpectedAtTheCheck) {
    const unsigned line = std::source_location::current().line() + 1;
    const auto f = caught_failure([] { assert_eq<std::int32_t>(-1, 2, "exit code mismatch for setup"); });
    ASSERT_TRUE(f);
    EXPECT_EQ(f->message(), "exit code mismatch for setup\n  actual: -1\nexpected: 2");
    EXPECT_EQ(f->where().line(), line);
    EXPECT_STREQ(f->where().file_name(), std::source_location::current().file_name());
    EXPECT_TRUE(f->backtrace().empty());  // no running test asked for one

    // Byte lists keep their two lines, then go on as text and a line diff.
    EXPECT_EQ(failure_of([] { assert_eq(std::vector<std::uint8_t>{104, 105}, std::vector<std::uint8_t>{}); }),
              "  actual: [104, 105]\nexpected: []\n"
              "actual as text:\n| hi\n\\ no line feed at the end\n"
              "expected as text: (empty)\n"
              "diff (-expected +actual):\n@@ -0,0 +1,1 @@\n+hi\n\\ no line feed at the end");
}

TEST(AssertEq, EqualValuesPass) {
    EXPECT_NO_THROW(assert_eq<std::int32_t>(7, 7));
    EXPECT_NO_THROW(assert_eq(std::vector<std::uint8_t>{1, 2}, std::vector<std::uint8_t>{1, 2}));
}

TEST(HarnessAssert, NamesTheConditionAsWritten) {
    EXPECT_NO_THROW(HARNESS_ASSERT(2 + 2 == 4));
    EXPECT_EQ(failure_of([] { HARNESS_ASSERT(2 + 2 == 5); }), "assertion failed: 2 + 2 == 5");
}

TEST(UnexpectedError, OneStandardMessageBeforeTheDiagnostic) {
    EXPECT_EQ(unexpected_error_message("Error { kind: not_found }"),
              "unexpected error: Error { kind: not_found }");
}

TEST(FailureReport, Lines) {
    EXPECT_EQ(failure_report("golden_setup", 77, FailurePosition{"tests/x.cpp", 12, 5}, "boom",
                             "", true),
              "\ntest thread golden_setup (77) failed a check at tests/x.cpp:12:5:\nboom\n"
              "hint: set GOLDEN_BACKTRACE=1 to add a call trace to failure reports\n");
    EXPECT_EQ(failure_report("t", 1, std::nullopt, "two\nlines\n", "  0: f\n", false),
              "\ntest thread t (1) stopped on an uncaught exception:\ntwo\nlines\ncall trace:\n"
              "  0: f\n");
}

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

void fails_check() { fail("first line\nsecond line"); }
void throws_runtime_error() { throw std::runtime_error("disk on fire"); }
void returns() {}

TEST(TestOutcome, CarriesTheFailureThatMadeTheVerdict) {
    struct Case {
        const char* label;
        void (*function)();
        bool should_fail;
        Verdict verdict;
        std::optional<FailureKind> kind;
        std::string message;
    };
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
        const TestOutcome outcome = run_test_function(entry, host, {true, false, &hint});
        EXPECT_EQ(outcome.verdict, c.verdict) << c.label;
        ASSERT_EQ(outcome.failure.has_value(), c.kind.has_value()) << c.label;
        if (!c.kind) continue;
        EXPECT_EQ(outcome.failure->kind, *c.kind) << c.label;
        EXPECT_EQ(outcome.failure->message, c.message) << c.label;
        // The report is what the test's output shows, whole.
        EXPECT_EQ(outcome.failure->report, outcome.captured) << c.label;
        EXPECT_NE(outcome.failure->report.find(c.message), std::string::npos) << c.label;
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

TEST(FormatSeconds, TwoDecimals) {
    using D = std::chrono::duration<double>;
    EXPECT_EQ(format_seconds(D(0)), "0.00s");
    EXPECT_EQ(format_seconds(D(4.0712)), "4.07s");
    EXPECT_EQ(format_seconds(D(0.996)), "1.00s");
    EXPECT_EQ(format_seconds(D(123.4)), "123.40s");
}

}  // namespace
}  // namespace harness
