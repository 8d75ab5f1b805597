#pragma once
// What running one test came to.

#include <optional>
#include <string>
#include <string_view>

namespace harness {

enum class Verdict { passed, failed, ignored };

enum class FailureKind {
    check,               // a failed check (an AssertionFailure)
    exception,           // any other exception out of the test's function
    should_have_failed,  // returned, but registered as expected to fail
    over_budget,         // went past the critical limit of its time budget (--ensure-time)
    flaky,               // passed only on a retry, and flaky tests count as failed
};

// "assertion", "exception", "should_fail", "time_limit", "flaky": the failure's type
// in the machine-readable reports.
std::string_view failure_type(FailureKind kind);

// Why a test failed, apart from whatever else it printed.
struct TestFailure {
    FailureKind kind = FailureKind::check;
    std::string message;  // one or more lines
    std::string report;   // the whole failure report, as the test's output shows it
    // One sentence that the machine-readable reports give as the failure's
    // message; empty: they give the message.
    std::string summary;
};

struct TestOutcome {
    Verdict verdict = Verdict::passed;
    std::string captured;  // raw bytes, as the test wrote them
    // Set exactly when the verdict is `failed`.
    std::optional<TestFailure> failure;
    // The failure was caught before the run was interrupted: it is the test's
    // verdict even when the test ends after the interrupt.
    bool failed_before_interrupt = false;
};

}  // namespace harness
