// Failures of the system while a run's output is read, which no child brings
// about: injected through the table of system calls. Each must fail the run
// with the system's own error, never hand back a result with a stream cut
// short or emptied as if the child had written nothing.

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/base/posix_calls.hpp"
#include "platform/process/process.hpp"
#include "support/injected_calls.hpp"

namespace {

using platform::detail::PosixCalls;
using platform::detail::posix_calls;

ssize_t failing_read(int, void*, std::size_t) {
    errno = EIO;
    return -1;
}

int failing_poll(pollfd*, nfds_t, int) {
    errno = ENOMEM;
    return -1;
}

struct ReadFailure {
    const char* label;
    void (*inject)(PosixCalls&);
    int code;
};

void PrintTo(const ReadFailure& c, std::ostream* os) { *os << c.label; }

class RunReadFailure : public testing::TestWithParam<ReadFailure> {};

TEST_P(RunReadFailure, FailsTheRunWithTheSystemsError) {
    const ReadFailure& c = GetParam();
    platform::Command command(CHILD_PROGRAM);
    command.arg("args").arg("some output");
    const test_support::InjectedCalls injected(posix_calls(), c.inject);
    const auto result = platform::run_command(command);
    ASSERT_FALSE(result) << "the run was reported as made, stdout: \"" << result.value().stdout_bytes << "\"";
    EXPECT_EQ(result.error().os_code(), c.code) << result.error().diagnostic();
}

INSTANTIATE_TEST_SUITE_P(
    Calls, RunReadFailure,
    testing::Values(ReadFailure{"read", [](PosixCalls& calls) { calls.read = failing_read; }, EIO},
                    ReadFailure{"poll", [](PosixCalls& calls) { calls.poll = failing_poll; }, ENOMEM}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
