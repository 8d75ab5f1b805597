// Every write of a report: the first that fails is kept, and nothing is
// written after it, though a later write would go through.

#include <gtest/gtest.h>

#include "harness/report/report_writer.hpp"
#include "support/fake_host.hpp"

namespace harness {
namespace {

TEST(ReportWriter, StopsAtTheFirstFailedWrite) {
    harness_test::FakeHost host;
    host.stdout_fails_after = 3;
    ReportWriter writer(host);
    writer.write("ab");
    EXPECT_TRUE(writer.status().ok());
    writer.write("cd");  // past three bytes: refused
    writer.write("e");   // would fit, but comes after the failure
    EXPECT_EQ(host.out(), "ab");
    ASSERT_TRUE(writer.failed());
    EXPECT_EQ(writer.status().error().message(), host.stdout_failure);
}

}  // namespace
}  // namespace harness
