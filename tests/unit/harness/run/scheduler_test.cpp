// The scheduler in whole runs: a thread of its own for every test, what the
// report shows while tests run in serial and in parallel, the warning about a
// test that runs long, and a thread that cannot be had.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "harness/runner.hpp"
#include "samples.hpp"
#include "support/fake_host.hpp"
#include "whole_run.hpp"

namespace harness_test {
namespace {

using harness::TestEntry;
using namespace whole_run;
namespace s = samples;

// Runs small registries through the whole runner on a fake host and reads the scheduling from the
// report and from what the recording samples saw. The samples keep their sightings in shared
// state, so a test that reads them clears them before its run and looks at them once the run has
// returned. Option --test-threads chooses between the serial and the parallel way of reporting,
// and the fake host can refuse threads to reach the paths where spawning fails.
const std::vector<TestEntry> slow{entry("slow", s::waits_long)};

TEST(RunnerRun, LongRunningTestIsReportedOnceAndStillGetsItsVerdict) {
    for (const char* format : {"pretty", "json"}) {
        FakeHost host;
        host.environment = experimental;
        harness::RunConfig config;
        config.long_running_after = std::chrono::milliseconds(50);
        // Gives "long_running" for pretty and "long_running_json" for json. The format is turned
        // into a std::string because comparing two char pointers would compare addresses.
        const std::string name = std::string("long_running") +
                                 (format == std::string("pretty") ? "" : std::string("_") + format);
        expect_baseline(name, transcript(run(host, {"--test-threads", "2", "--format", format},
                                             slow, config)));
    }
}

TEST(RunnerRun, LongRunningWarningsFollowTheOrderTestsStartedInAndSkipFinishedTests) {
    FakeHost host;
    harness::RunConfig config;
    // Far longer than the quick test needs, however loaded the machine; the
    // slow ones run until they were warned about.
    config.long_running_after = std::chrono::seconds(1);
    // The slow tests wait for their own warning to appear in the output instead of sleeping, so
    // neither can end before it was warned about. They reach the output through s::host, which has
    // to point at this run's host while they run.
    const std::vector<TestEntry> registry{
        entry("quick", s::passes),
        entry("slow_a", [] { s::host->wait_for_output("test slow_a has been running"); }),
        entry("slow_b", [] { s::host->wait_for_output("test slow_b has been running"); })};
    // Three threads let all three tests run at once; with fewer, slow_b could not start until
    // another test had ended.
    const RunOutput r = run(host, {"--test-threads", "3"}, registry, config);
    EXPECT_EQ(r.status, 0);
    const auto warning = [&](std::string_view name) {
        return r.out.find("test " + std::string(name) + " has been running");
    };
    EXPECT_EQ(warning("quick"), std::string::npos) << r.out;
    ASSERT_NE(warning("slow_a"), std::string::npos) << r.out;
    ASSERT_NE(warning("slow_b"), std::string::npos) << r.out;
    // Compares positions in the output: slow_a started first, so its warning must come earlier.
    EXPECT_LT(warning("slow_a"), warning("slow_b")) << r.out;
    std::size_t count = 0;
    for (auto at = r.out.find("has been running"); at != std::string::npos;
         at = r.out.find("has been running", at + 1))
        ++count;
    // Both warnings were found above, so a total of two means that each was given once.
    EXPECT_EQ(count, 2u) << r.out;
}

TEST(RunnerRun, SerialModeNeverWarnsAboutLongRunningTests) {
    FakeHost host;
    harness::RunConfig config;
    // The sleep is a hundred times as long as this limit, so a missing warning is due to serial
    // mode and not to a test that was quick enough.
    config.long_running_after = std::chrono::milliseconds(1);
    const std::vector<TestEntry> registry{entry("sleeper", [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    })};
    const RunOutput r = run(host, {"--test-threads", "1"}, registry, config);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("has been running"), std::string::npos) << r.out;
}

TEST(RunnerRun, EveryTestRunsOnItsOwnThreadNamedAfterIt) {
    for (const char* threads : {"1", "3"}) {
        // Without this the second round would still find the sightings of the first.
        s::clear_sightings();
        const RunOutput r = run({"--test-threads", threads}, recorders);
        EXPECT_EQ(r.status, 0) << r.out;
        const auto seen = s::sightings();
        std::set<std::string> names;
        std::set<std::thread::id> ids;
        for (const auto& sighting : seen) {
            names.insert(sighting.thread_name.value_or("<unnamed>"));
            ids.insert(sighting.thread_id);
        }
        // A set sorts its names, which is why rec_three stands before rec_two; the order in which
        // the tests ran is not checked here.
        EXPECT_EQ(names, (std::set<std::string>{"rec_one", "rec_three", "rec_two"})) << threads;
        // Threads that ran one after another may reuse an id; these three all started together.
        if (std::string(threads) == "3") {
            EXPECT_EQ(ids.size(), 3u);
        }
        // Even with one test thread, no test may run on the thread that called the runner.
        EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u) << threads;
    }
}

TEST(RunnerRun, SerialModeAnnouncesEachTestBeforeItRuns) {
    s::clear_sightings();
    const RunOutput r = run({"--test-threads", "1"}, recorders);
    ASSERT_EQ(r.status, 0);
    for (const auto& sighting : s::sightings()) {
        const std::string name = sighting.thread_name.value_or("<unnamed>");
        // Each sample notes the output as it stood while it ran. It must end in the test's own
        // open line, with no verdict yet, so a hang or crash can be traced to its test.
        EXPECT_TRUE(sighting.stdout_so_far.ends_with("test " + name + " ... "))
            << sighting.stdout_so_far;
    }
}

TEST(RunnerRun, ParallelModeWritesWholeVerdictLinesOnly) {
    s::clear_sightings();
    const RunOutput r = run({"--test-threads", "2"}, recorders);
    ASSERT_EQ(r.status, 0);
    for (const auto& sighting : s::sightings())
        EXPECT_TRUE(sighting.stdout_so_far.ends_with("\n")) << sighting.stdout_so_far;
}

TEST(RunnerRun, NoThreadForNowRunsTheTestOnTheRunnersOwnThread) {
    FakeHost host;
    // This error means a shortage that may pass, so the runner falls back to its own thread and
    // the run still succeeds with nothing on standard error.
    host.spawn_refusal = std::errc::resource_unavailable_try_again;
    s::clear_sightings();
    const RunOutput r = run(host, {"--test-threads", "2"}, recorders);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const auto seen = s::sightings();
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& sighting : seen) EXPECT_EQ(sighting.thread_id, std::this_thread::get_id());
    EXPECT_NE(r.out.find("3 passed; 0 failed"), std::string::npos) << r.out;
}

TEST(RunnerRun, OtherThreadRefusalStopsTheRun) {
    // Two starting points for the refusal, so that it is tried at the first spawn and also at a
    // later one; both must end in the same line and status.
    for (std::size_t refused_from : {0u, 1u}) {
        FakeHost host;
        host.spawn_refusal = std::errc::not_enough_memory;
        host.spawn_refused_from = refused_from;
        const RunOutput r = run(host, {"--test-threads", "2"}, recorders);
        EXPECT_EQ(r.status, 101);
        EXPECT_EQ(r.err, "failed to spawn thread to run test: " +
                             std::make_error_code(std::errc::not_enough_memory).message() + "\n");
        // A stopped run has no totals to give, so the summary line must be missing.
        EXPECT_EQ(r.out.find("test result"), std::string::npos) << r.out;
    }
}

}  // namespace
}  // namespace harness_test
