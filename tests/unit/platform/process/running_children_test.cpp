// A run's child while it runs: an end asked for before the child exists is
// carried out once it does, the first reason is the one kept, and a closed
// child is ended no more; the error a run that was ended gives.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/process/running_children.hpp"
#include "support/case_name.hpp"

namespace {

using platform::ErrorKind;
using platform::detail::EndReason;

TEST(RunningChild, AnEndAskedEarlyWaitsForTheChildAndTheFirstReasonStays) {
    auto opened = platform::detail::RunningChild::open();
    ASSERT_TRUE(opened) << opened.error().diagnostic();
    platform::detail::RunningChild& child = *opened.value();
    int terminated = 0, killed = 0;
    child.request_end(EndReason::time_limit);
    child.force_end();
    child.attach({[&] { ++terminated; }, [&] { ++killed; }});
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(killed, 1);
    child.request_end(EndReason::interrupt);
    EXPECT_EQ(terminated, 2);
    EXPECT_EQ(child.reason(), EndReason::time_limit);
    child.close();
    child.request_end(EndReason::interrupt);
    child.force_end();
    EXPECT_EQ(terminated, 2);
    EXPECT_EQ(killed, 1);
}

struct EndCase {
    const char* name;
    EndReason reason;
    bool tree_gone;
    bool every;
    std::optional<ErrorKind> kind;  // none: no error
    std::string message = {};
};

class EndError : public testing::TestWithParam<EndCase> {};

TEST_P(EndError, SaysHowTheRunWasEnded) {
    const EndCase& c = GetParam();
    const auto error = platform::detail::end_error(c.reason, std::chrono::milliseconds(1500), c.tree_gone, c.every);
    ASSERT_EQ(error.has_value(), c.kind.has_value());
    if (!error) return;
    EXPECT_EQ(error->kind(), *c.kind);
    EXPECT_EQ(error->message(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndError,
    testing::Values(
        EndCase{"ended by itself", EndReason::none, true, true, std::nullopt},
        EndCase{"ended by itself, something left", EndReason::none, false, true, std::nullopt},
        EndCase{"time limit", EndReason::time_limit, true, true, ErrorKind::timed_out,
                "stopped with every process it started after its time limit of 1500 ms"},
        EndCase{"time limit, its group alone reached", EndReason::time_limit, true, false, ErrorKind::timed_out,
                "stopped with the processes that stayed in its process group after its time limit of 1500 ms"},
        EndCase{"interrupt", EndReason::interrupt, true, true, ErrorKind::interrupted,
                "stopped with every process it started: the process was interrupted"},
        // Neither timed out nor interrupted: those kinds say that all of it was stopped.
        EndCase{"time limit, something left", EndReason::time_limit, false, true, ErrorKind::other,
                "after its time limit of 1500 ms, some process it started could not be ended"},
        EndCase{"interrupt, something left", EndReason::interrupt, false, true, ErrorKind::other,
                "after an interrupt, some process it started could not be ended"}),
    test_support::CaseName());

}  // namespace
