// The errors that end a run early: each is its line on standard error, and
// keeps the kind, the system code and the path of the error behind it.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "harness/report/run_error.hpp"
#include "support/case_name.hpp"

namespace harness {
namespace {

// Builds each run-ending error from one shared cause and checks both its line and the details it
// takes over from that cause. Every row of the table holds a factory, which the parameterised test
// calls once before it compares the message with the row and the kind, system code and path with
// the cause.
const platform::Error cause(platform::ErrorKind::permission_denied, 13, "Permission denied",
                            std::filesystem::path("out") / "report.xml");

struct RunErrorCase {
    const char* name;
    // A factory and not a finished error, so that the function under test runs inside the test
    // body. The lambdas need no capture, since cause lives at namespace scope.
    std::function<platform::Error()> make;
    std::string line;
};

class RunErrorLine : public testing::TestWithParam<RunErrorCase> {};

TEST_P(RunErrorLine, KeepsTheCauseBehindItsLine) {
    const platform::Error error = GetParam().make();
    EXPECT_EQ(error.message(), GetParam().line);
    EXPECT_EQ(error.kind(), cause.kind());
    EXPECT_EQ(error.os_code(), cause.os_code());
    EXPECT_EQ(error.path(), cause.path());
}

// The rows differ in whether the system code is written: refused and no_thread give the message
// alone, the others add "(os error 13)". The code must be kept in the error in either case.
INSTANTIATE_TEST_SUITE_P(
    Table, RunErrorLine,
    testing::Values(
        RunErrorCase{"refused", [] { return run_error::refused(cause); }, "error: Permission denied"},
        RunErrorCase{"io failed", [] { return run_error::io_failed(cause); },
                     "error: io error when listing tests: Permission denied (os error 13)"},
        RunErrorCase{"unwritable", [] { return run_error::unwritable("XML_OUTPUT_FILE", "out/report.xml", cause); },
                     "error: XML_OUTPUT_FILE is set to \"out/report.xml\", but the file cannot be written: "
                     "Permission denied (os error 13)"},
        RunErrorCase{"no thread", [] { return run_error::no_thread(cause); },
                     "failed to spawn thread to run test: Permission denied"},
        RunErrorCase{"no interrupt watch", [] { return run_error::no_interrupt_watch(cause); },
                     "error: cannot watch for interrupts: Permission denied (os error 13)"},
        RunErrorCase{"both, the first one's cause",
                     [] {
                         // The two lines are joined by a line feed. The second error has another
                         // kind, broken_pipe, so the checks on kind, code and path pass only if
                         // the first one's are kept.
                         return run_error::both(run_error::refused(cause),
                                                run_error::io_failed(platform::custom_error(
                                                    platform::ErrorKind::broken_pipe, "Broken pipe")));
                     },
                     "error: Permission denied\nerror: io error when listing tests: Broken pipe"}),
    test_support::CaseName());

}  // namespace
}  // namespace harness
