// A thread that cannot be started is an error value: here, inside a run.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/base/thread.hpp"
#include "platform/process/process.hpp"

namespace {

using platform::Command;

// Thread starts fail only inside the scope.
class RefusedThreadStart {
public:
    explicit RefusedThreadStart(unsigned nth) { platform::fail_thread_start(nth); }
    ~RefusedThreadStart() { platform::fail_thread_start(0); }
    RefusedThreadStart(const RefusedThreadStart&) = delete;
    RefusedThreadStart& operator=(const RefusedThreadStart&) = delete;
};

// A limited run of a child that writes to both streams: a watch of its time
// limit, and on some systems a reader for each stream.
Command flooding_child() {
    Command command(CHILD_PROGRAM);
    command.arg("flood").arg("64");
    command.time_limit = std::chrono::seconds(60);
    return command;
}

constexpr std::size_t flood_bytes = 64 * 4096;

// Each thread of the run in turn fails to start, until a run starts no more
// threads than came before the failing one.
TEST(ThreadStart, AThreadOfARunThatCannotStartIsTheRunsErrorAndTheNextRunIsWhole) {
    unsigned failed_runs = 0;
    for (unsigned nth = 1; nth < 10; ++nth) {
        platform::Result<platform::RunResult> run = [&] {
            const RefusedThreadStart refused(nth);
            return platform::run_command(flooding_child());
        }();
        if (run.ok()) break;
        ++failed_runs;
        EXPECT_EQ(run.error().kind(), platform::ErrorKind::would_block)
            << "thread " << nth << ": " << run.error().diagnostic();

        auto next = platform::run_command(flooding_child());
        ASSERT_TRUE(next.ok()) << "after thread " << nth << ": " << next.error().diagnostic();
        EXPECT_EQ(next.value().stdout_bytes.size(), flood_bytes) << "after thread " << nth;
        EXPECT_EQ(next.value().stderr_bytes.size(), flood_bytes) << "after thread " << nth;
        EXPECT_EQ(next.value().status.code, 0u) << "after thread " << nth;
    }
    // At least the watch of the time limit.
    EXPECT_GE(failed_runs, 1u);
}

}  // namespace
