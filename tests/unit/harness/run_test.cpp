// Whole runs of the runner over small in-process registries, with a fake
// host; whole reports are compared with the approved files in baselines/.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "golden/suite_variables.hpp"
#include "harness/formats/junit.hpp"
#include "harness/formatter.hpp"
#include "harness/options.hpp"
#include "harness/runner.hpp"
#include "support/fake_host.hpp"
#include "samples.hpp"
#include "support/approval.hpp"
#include "support/case_name.hpp"

namespace harness_test {
namespace {

using harness::TestEntry;
namespace s = samples;

// Drives the whole runner over small registries and compares its reports, streams and exit status,
// then drives the JUnit formatter and its helpers directly. Entries are built by small constexpr
// helpers into registries shared across the tests. A run goes through run, which lends a fake host
// to the samples, calls the runner and collects a RunOutput; transcript turns that into one text,
// which expect_baseline compares with an approved file. Tests on threads, timeouts and interrupts
// read the shared sightings of the recording samples instead, so they clear them before the run.
constexpr TestEntry entry(std::string_view name, void (*function)()) {
    TestEntry e;
    e.name = name;
    e.function = function;
    return e;
}

// The function is one that passes, so a run that wrongly started an ignored test would show it as
// passed. An empty reason covers an ignored test that has none.
constexpr TestEntry ignored(std::string_view name, std::string_view reason) {
    TestEntry e = entry(name, s::passes);
    e.ignored = true;
    e.ignore_reason = reason;
    return e;
}

// The mark turns the verdict round, so the same helper serves for a test that fails as marked and
// for one that passes against its mark.
constexpr TestEntry should_fail(std::string_view name, void (*function)()) {
    TestEntry e = entry(name, function);
    e.should_fail = true;
    return e;
}

// The registries live at namespace scope because the baseline table keeps pointers to them until
// its tests run.
const std::vector<TestEntry> all_pass{
    entry("alpha", s::passes), entry("beta", s::prints_and_passes), entry("gamma", s::passes)};
const std::vector<TestEntry> one_failure{
    entry("alpha", s::passes), entry("beta", s::prints_and_passes),
    entry("gamma", s::fails_equal_ints)};
// The names are not in alphabetical order, so registry order can be told from sorted order, which
// would be eta_second, theta, zeta_first.
const std::vector<TestEntry> two_failures{
    entry("zeta_first", s::prints_then_fails), entry("eta_second", s::fails_equal_bytes),
    entry("theta", s::passes)};
// Brings the different endings into one report: a pass, an ignored test with and without a reason,
// an exception, and the should_fail mark both met and missed.
const std::vector<TestEntry> mixed{
    entry("a_passes", s::passes),
    ignored("b_ignored_with_reason", "needs a network"),
    ignored("c_ignored", ""),
    entry("d_throws", s::throws_other),
    should_fail("e_fails_as_expected", s::fails_assert),
    should_fail("f_passes_unexpectedly", s::passes),
};
const std::vector<TestEntry> partners{entry("waits", s::waits_for_partner),
                                      entry("partner", s::passes)};
// Each of these leaves a sighting with its thread, its timeout and the output so far, which the
// tests read after the run.
const std::vector<TestEntry> recorders{entry("rec_one", s::records), entry("rec_two", s::records),
                                       entry("rec_three", s::records)};
const std::vector<TestEntry> slow{entry("slow", s::waits_long)};
const std::vector<TestEntry> hostile{entry("hostile", s::prints_hostile_then_fails),
                                     entry("plain", s::prints_and_passes)};

constexpr TestEntry of_kind(std::string_view name, harness::TestKind kind, void (*function)()) {
    TestEntry e = entry(name, function);
    e.kind = kind;
    return e;
}
// Each takes 300 ms: past the default critical limit of unit tests, within
// integration's; doc's limits are set per run.
const std::vector<TestEntry> timed{
    of_kind("unit_slow", harness::TestKind::unit, s::takes_300ms),
    of_kind("integration_in_time", harness::TestKind::integration, s::takes_300ms),
    of_kind("doc_slowish", harness::TestKind::doc, s::takes_300ms),
    of_kind("unit_fails_anyway", harness::TestKind::unit, [] {
        // The delay comes before the failing check, so this test is over its time limit and also
        // fails in its own right; the report has to settle which of the two it shows.
        s::takes_300ms();
        s::fails_assert();
    }),
    of_kind("unit_quick", harness::TestKind::unit, s::passes)};

constexpr TestEntry with_span(std::string_view name, unsigned line) {
    TestEntry e = entry(name, s::passes);
    e.span = {"tests/listed.cpp", line, 13, line, static_cast<unsigned>(13 + name.size())};
    return e;
}
// The middle entry is made without a span of its own, so a listing has to cope with entries both
// with and without a place in the source.
const std::vector<TestEntry> listed{with_span("alpha", 10), ignored("beta", "slow"),
                                    with_span("gamma", 30)};
// The test after the interrupting one is a recorder, so an empty list of sightings proves that it
// never started.
const std::vector<TestEntry> interrupted_second{
    entry("alpha", s::passes), entry("beta", s::interrupts), entry("gamma", s::records)};
// Needs two test threads: the first test waits for an interrupt that only the second one sends.
// The third would leave a sighting if it were started.
const std::vector<TestEntry> interrupted_while_running{
    entry("a_waits", s::waits_for_interrupt), entry("b_interrupts", s::interrupts),
    entry("c_records", s::records)};

// The status starts at -1, which is neither the 0 of a good run nor one of the failure codes
// expected here. An empty log_path means that the run opened no log file.
struct RunOutput {
    int status = -1;
    std::string out, err, log, log_path;
};

// Every whole run passes through here. The caller keeps the host, so it can set up faults before
// the run and look at the host afterwards.
RunOutput run(FakeHost& host, std::vector<std::string> args, const std::vector<TestEntry>& registry,
              harness::RunConfig config = {}) {
    // Each run gets a fresh flag unless the caller brings one, so that the backtrace hint appears
    // as in a new process. A flag shared by all runs would give the hint to the first failing test
    // alone and make the baselines depend on test order.
    std::atomic<bool> hint_given{false};
    if (config.hint_given == nullptr) config.hint_given = &hint_given;
    // The suite's own variables, as the suite hands them over, for its usage text.
    config.suite_variables = golden::suite_variables;
    // The runner expects the program's path as the first argument, as in argv, so the callers pass
    // only the options.
    args.insert(args.begin(), "/opt/pkg/golden_drel");
    // The samples reach their host through this pointer, so it must be set before the run starts.
    // It is cleared afterwards because the host belongs to the caller and may be gone before the
    // next run.
    s::host = &host;
    RunOutput result;
    result.status = harness::run_tests(args, registry, host, config);
    s::host = nullptr;
    result.out = host.out();
    result.err = host.err();
    result.log = host.log();
    result.log_path = host.logfile_path();
    return result;
}

// For runs that need nothing of the host but its environment. The host ends with this call, which
// is fine because RunOutput holds its own strings.
RunOutput run(std::vector<std::string> args, const std::vector<TestEntry>& registry,
              std::map<std::string, std::string> env = {}) {
    FakeHost host;
    host.environment = std::move(env);
    return run(host, std::move(args), registry);
}

// One readable text per run: the status, both streams, and the log when there
// is one; escapes made visible and the machine's source path taken out. Each
// stream gets one more line end, so that output without a last one still
// ends before the next header.
std::string transcript(const RunOutput& r) {
    std::vector<test_support::Section> sections{{"stdout", r.out + "\n"}, {"stderr", r.err + "\n"}};
    // The path becomes part of the section's header, so the approved text also fixes which file
    // the log went to.
    if (!r.log_path.empty()) sections.push_back({"log " + r.log_path, r.log});
    return test_support::normalise(
        test_support::transcript(r.status, sections),
        {test_support::visible_escapes(), test_support::path_as(s::source_file(), "harness_samples.cpp")});
}

void expect_baseline(const std::string& name, const std::string& actual) {
    // The name alone picks the file: "json" is compared with json.txt in the baseline folder. Two
    // cases with one name would share one approved text.
    test_support::expect_approved(std::filesystem::path(BASELINE_FOLDER) / (name + ".txt"), actual);
}

struct BaselineCase {
    std::string name;
    std::vector<std::string> args;
    // A pointer, so that rows can share a registry without copying it; the registry must outlive
    // the test run.
    const std::vector<TestEntry>* registry;
    std::map<std::string, std::string> env;
};

// GoogleTest finds this function by the namespace of its argument, so it has to stay beside
// BaselineCase. Without it, a failing case would be printed as raw bytes and not by its name.
void PrintTo(const BaselineCase& c, std::ostream* os) { *os << c.name; }

class Baselines : public testing::TestWithParam<BaselineCase> {};

TEST_P(Baselines, WholeRunMatchesApprovedText) {
    const BaselineCase& c = GetParam();
    expect_baseline(c.name, transcript(run(c.args, *c.registry, c.env)));
}

// Formats other than the plain ones, shuffling, fail-fast and the time options are refused without
// this variable.
const std::map<std::string, std::string> experimental{{"GOLDEN_EXPERIMENTAL", "1"}};
// The doc sample takes 300 ms, which lies between these two limits: past 200 but short of 1000. It
// is therefore slow without being over the critical limit.
const std::map<std::string, std::string> doc_limits{{"GOLDEN_EXPERIMENTAL", "1"},
                                                    {"GOLDEN_TEST_TIME_DOC", "200,1000"}};

// Rows that run tests ask for one thread, so that the order of the lines does not hang on timing.
// The row parallel_order_of_ending leaves the count out, since the order in which tests end is its
// subject. The last three rows expect the run to be refused, for a bad time limit, a bad option
// and a bad thread variable.
INSTANTIATE_TEST_SUITE_P(
    Runs, Baselines,
    testing::Values(
        BaselineCase{"serial_all_pass", {"--test-threads", "1"}, &all_pass, {}},
        BaselineCase{"one_failure", {"--test-threads=1"}, &one_failure, {}},
        BaselineCase{"two_failures", {"--test-threads", "1"}, &two_failures, {}},
        BaselineCase{"mixed_verdicts", {"--test-threads", "1"}, &mixed, {}},
        BaselineCase{"parallel_order_of_ending", {}, &partners, {}},
        BaselineCase{"show_output", {"--show-output", "--test-threads", "1"}, &one_failure, {}},
        BaselineCase{"no_capture", {"--no-capture", "--test-threads", "1"}, &two_failures, {}},
        BaselineCase{"colour_always", {"--color", "always", "--test-threads", "1"}, &mixed, {}},
        BaselineCase{"terse", {"-q", "--test-threads", "1"}, &mixed, {}},
        BaselineCase{"filter_one", {"--test-threads", "1", "ta"}, &all_pass, {}},
        BaselineCase{"filter_none", {"nothing_matches"}, &all_pass, {}},
        BaselineCase{"list", {"--list"}, &mixed, {}},
        BaselineCase{"list_nothing", {"--list", "nothing_matches"}, &mixed, {}},
        BaselineCase{"help", {"--help"}, &mixed, {}},
        BaselineCase{"backtrace", {"--test-threads", "1"}, &two_failures,
                     {{"GOLDEN_BACKTRACE", "1"}}},
        BaselineCase{"logfile", {"--logfile", "results.log", "--test-threads", "1"}, &one_failure,
                     {}},
        BaselineCase{"shuffle_seed", {"--shuffle-seed", "7", "--test-threads", "1"}, &mixed,
                     experimental},
        BaselineCase{"json", {"--format", "json", "--test-threads", "1"}, &mixed, experimental},
        BaselineCase{"junit", {"--format=junit", "--test-threads", "1"}, &mixed, experimental},
        BaselineCase{"json_fail_fast", {"--format", "json", "--fail-fast", "--test-threads", "1"},
                     &two_failures, experimental},
        BaselineCase{"junit_fail_fast_shuffled",
                     {"--format", "junit", "--fail-fast", "--shuffle-seed", "5", "--test-threads",
                      "1"},
                     &two_failures, experimental},
        BaselineCase{"json_list", {"--list", "--format", "json", "--skip", "gamma"}, &listed,
                     experimental},
        BaselineCase{"json_hostile_output", {"--format", "json", "--test-threads", "1"}, &hostile,
                     experimental},
        BaselineCase{"junit_hostile_output", {"--format", "junit", "--test-threads", "1"},
                     &hostile, experimental},
        BaselineCase{"json_no_capture", {"--format", "json", "--no-capture", "--test-threads", "1"},
                     &one_failure, experimental},
        BaselineCase{"junit_no_capture",
                     {"--format", "junit", "--no-capture", "--test-threads", "1"}, &one_failure,
                     experimental},
        BaselineCase{"ensure_time", {"--ensure-time", "--test-threads", "1"}, &timed, doc_limits},
        BaselineCase{"ensure_time_terse", {"--ensure-time", "-q", "--test-threads", "1"}, &timed,
                     doc_limits},
        BaselineCase{"ensure_time_json_no_capture",
                     {"--ensure-time", "--format", "json", "--no-capture", "--test-threads", "1"},
                     &timed, doc_limits},
        BaselineCase{"ensure_time_junit", {"--ensure-time", "--format", "junit", "--test-threads", "1"},
                     &timed, doc_limits},
        BaselineCase{"refused_time_limit_variable", {"--ensure-time"}, &timed,
                     {{"GOLDEN_EXPERIMENTAL", "1"}, {"GOLDEN_TEST_TIME_UNIT", "fast"}}},
        BaselineCase{"refused_option", {"--test-threads", "0", "alpha"}, &all_pass, {}},
        BaselineCase{"refused_thread_variable", {}, &all_pass, {{"GOLDEN_TEST_THREADS", "two"}}}),
    test_support::CaseName());

TEST(RunnerRun, LongRunningTestIsReportedOnceAndStillGetsItsVerdict) {
    for (const char* format : {"pretty", "json"}) {
        FakeHost host;
        // The json round needs the experimental switch; the pretty round runs with the same
        // environment so that only the format differs.
        host.environment = experimental;
        harness::RunConfig config;
        // Short enough for the warning to come within a brief test, and the same in both rounds.
        config.long_running_after = std::chrono::milliseconds(50);
        const std::string name = std::string("long_running") +
                                 (format == std::string("pretty") ? "" : std::string("_") + format);
        expect_baseline(name, transcript(run(host, {"--test-threads", "2", "--format", format},
                                             slow, config)));
    }
}

TEST(RunnerRun, LongRunningWarningsFollowTheOrderTestsStartedInAndSkipFinishedTests) {
    FakeHost host;
    harness::RunConfig config;
    // The slow tests sleep for 300 ms, three times this limit, which leaves 200 ms for their
    // warnings to be written before they end.
    config.long_running_after = std::chrono::milliseconds(100);
    const auto sleeps = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
    const std::vector<TestEntry> registry{entry("quick", s::passes), entry("slow_a", sleeps),
                                          entry("slow_b", sleeps)};
    // With three threads all tests start together, so both slow ones pass the limit at about the
    // same time and the order of the warnings is put to the test.
    const RunOutput r = run(host, {"--test-threads", "3"}, registry, config);
    EXPECT_EQ(r.status, 0);
    // Gives the place of a test's warning in the output, or npos if there was none, so one helper
    // serves for presence and for order.
    const auto warning = [&](std::string_view name) {
        return r.out.find("test " + std::string(name) + " has been running");
    };
    EXPECT_EQ(warning("quick"), std::string::npos) << r.out;
    ASSERT_NE(warning("slow_a"), std::string::npos) << r.out;
    ASSERT_NE(warning("slow_b"), std::string::npos) << r.out;
    EXPECT_LT(warning("slow_a"), warning("slow_b")) << r.out;
    std::size_t count = 0;
    for (auto at = r.out.find("has been running"); at != std::string::npos;
         at = r.out.find("has been running", at + 1))
        ++count;
    // One warning for each slow test; a third would mean that a test was warned about twice.
    EXPECT_EQ(count, 2u) << r.out;
}

TEST(RunnerRun, SerialModeNeverWarnsAboutLongRunningTests) {
    FakeHost host;
    harness::RunConfig config;
    // A sleep of 100 ms is far over this limit, so the test would surely be warned about if serial
    // mode watched for it.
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
        // The list of sightings is shared by both rounds, and the sets below must be built from
        // one round alone.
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
        // Compared as a set because with three threads the order of the sightings is not fixed. A
        // thread without a name would appear as <unnamed> and fail the comparison.
        EXPECT_EQ(names, (std::set<std::string>{"rec_one", "rec_three", "rec_two"})) << threads;
        // Threads that ran one after another may reuse an id; these three all started together.
        if (std::string(threads) == "3") {
            EXPECT_EQ(ids.size(), 3u);
        }
        // The runner's own thread may not run tests in either mode as long as threads can be had.
        EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u) << threads;
    }
}

TEST(RunnerRun, SerialModeAnnouncesEachTestBeforeItRuns) {
    s::clear_sightings();
    const RunOutput r = run({"--test-threads", "1"}, recorders);
    ASSERT_EQ(r.status, 0);
    for (const auto& sighting : s::sightings()) {
        const std::string name = sighting.thread_name.value_or("<unnamed>");
        // The output seen from inside the test ends in its name and " ... ", so the line was
        // written before the function was called and its verdict is still to come.
        EXPECT_TRUE(sighting.stdout_so_far.ends_with("test " + name + " ... "))
            << sighting.stdout_so_far;
    }
}

// The reverse of serial mode: with several tests under way an open line could be broken up by
// another test's verdict, so the output seen from inside any test must end in a line feed.
TEST(RunnerRun, ParallelModeWritesWholeVerdictLinesOnly) {
    s::clear_sightings();
    const RunOutput r = run({"--test-threads", "2"}, recorders);
    ASSERT_EQ(r.status, 0);
    for (const auto& sighting : s::sightings())
        EXPECT_TRUE(sighting.stdout_so_far.ends_with("\n")) << sighting.stdout_so_far;
}

TEST(RunnerRun, ThreadCountComesFromTheVariableWhenTheOptionIsAbsent) {
    // In serial mode the header line is out before the test runs.
    s::clear_sightings();
    // The sample's view of the output shows the mode: a trailing " ... " appears only in serial
    // mode, so the value 1 must have been taken from the variable.
    ASSERT_EQ(run({}, recorders, {{"GOLDEN_TEST_THREADS", "1"}}).status, 0);
    for (const auto& sighting : s::sightings())
        EXPECT_TRUE(sighting.stdout_so_far.ends_with(" ... ")) << sighting.stdout_so_far;
}

TEST(RunnerRun, NoThreadForNowRunsTheTestOnTheRunnersOwnThread) {
    FakeHost host;
    // A refusal of this kind counts as passing, so the runner does the work itself instead of
    // giving up. All three tests are then expected on the calling thread, and standard error stays
    // empty.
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
    // The run has to stop in the same way whether the refusal is set to begin at the first spawn
    // or later. Neither round may write a summary, as not every test got its verdict.
    for (std::size_t refused_from : {0u, 1u}) {
        FakeHost host;
        host.spawn_refusal = std::errc::not_enough_memory;
        host.spawn_refused_from = refused_from;
        const RunOutput r = run(host, {"--test-threads", "2"}, recorders);
        EXPECT_EQ(r.status, 101);
        EXPECT_EQ(r.err, "failed to spawn thread to run test: " +
                             std::make_error_code(std::errc::not_enough_memory).message() + "\n");
        EXPECT_EQ(r.out.find("test result"), std::string::npos) << r.out;
    }
}

TEST(RunnerRun, CaptureVariableTurnsCaptureOffUnlessZero) {
    const std::string captured = transcript(run({"--test-threads", "1"}, two_failures));
    const std::string uncaptured =
        transcript(run({"--no-capture", "--test-threads", "1"}, two_failures));
    // If the two reference texts were equal, the loop below would pass whatever the variable did.
    ASSERT_NE(captured, uncaptured);
    struct Case {
        std::string value;
        const std::string* expected;
    };
    // Set to an empty text still turns capture off; only "0" leaves it on. The variable must have
    // the same effect as --no-capture, down to the last byte of the transcript.
    for (const Case& c : {Case{"1", &uncaptured}, Case{"", &uncaptured}, Case{"0", &captured},
                          Case{"yes", &uncaptured}}) {
        EXPECT_EQ(transcript(run({"--test-threads", "1"}, two_failures,
                                 {{"GOLDEN_NOCAPTURE", c.value}})),
                  *c.expected)
            << "GOLDEN_NOCAPTURE=" << c.value;
    }
}

TEST(RunnerRun, AutoColourNeedsCaptureAndAConsole) {
    struct Case {
        bool console;
        std::vector<std::string> args;
        bool coloured;
    };
    // Without a --color option, colour needs both a console and capture: the first row has both,
    // the next two each lack one. The last two rows show that never and always win over what the
    // console would suggest.
    for (const Case& c : {Case{true, {}, true}, Case{false, {}, false},
                          Case{true, {"--no-capture"}, false},
                          Case{true, {"--color", "never"}, false},
                          Case{false, {"--color=always"}, true}}) {
        FakeHost host;
        host.stdout_console = c.console;
        auto args = c.args;
        args.push_back("--test-threads=1");
        const RunOutput r = run(host, args, one_failure);
        // Colour is detected by the escape character that begins every terminal colour sequence.
        EXPECT_EQ(r.out.find('\x1b') != std::string::npos, c.coloured)
            << "console " << c.console << " " << testing::PrintToString(c.args);
    }
}

TEST(RunnerRun, OnlyTheFirstFailureInTheProcessGetsTheHint) {
    // Two runs sharing one flag stand for one process.
    std::atomic<bool> flag{false};
    harness::RunConfig config;
    config.hint_given = &flag;
    FakeHost first_host, second_host;
    // Two tests fail in this run, on two threads, and may do so at the same moment. The shared
    // atomic flag has to let just one of them give the hint.
    const RunOutput first = run(first_host, {"--test-threads", "2"}, two_failures, config);
    const RunOutput second = run(second_host, {"--test-threads", "2"}, two_failures, config);
    auto count = [](const std::string& text) {
        std::size_t n = 0;
        for (auto at = text.find("hint: "); at != std::string::npos; at = text.find("hint: ", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(first.out), 1u) << first.out;
    // The flag was set by the first run and stays set, so the second run's failures get no hint,
    // although its host is new.
    EXPECT_EQ(count(second.out), 0u) << second.out;
    EXPECT_EQ(first.status, 101);
    EXPECT_TRUE(flag.load());
}

TEST(RunnerRun, AFailingTestDoesNotStopTheOthers) {
    std::vector<TestEntry> registry;
    const char* names[] = {"t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9"};
    // Only index 3, the test t4, fails, which gives the 8 passed and 1 failed in the summary. With
    // tests on both sides of it, a run that stopped at the failure would show fewer passes.
    for (int i = 0; i < 9; ++i) registry.push_back(entry(names[i], i == 3 ? s::fails_assert : s::passes));
    for (const char* threads : {"1", "4"}) {
        const RunOutput r = run({"--test-threads", threads}, registry);
        EXPECT_EQ(r.status, 101);
        EXPECT_NE(r.out.find("test result: FAILED. 8 passed; 1 failed; 0 ignored; 0 measured; "
                             "0 filtered out;"),
                  std::string::npos)
            << r.out;
    }
}

TEST(RunnerRun, AReportThatCannotBeWrittenEndsWithTheIoErrorLine) {
    struct Case {
        std::vector<std::string> args;
        std::size_t fails_after;
    };
    // Failing at once, during the verdicts, and at the summary; in list mode and for the usage text.
    for (const Case& c : {Case{{"--test-threads", "1"}, 0}, Case{{"--test-threads", "1"}, 40},
                          Case{{"--test-threads", "2"}, 40}, Case{{"--test-threads", "1"}, 120},
                          Case{{"--list"}, 0}, Case{{"--list"}, 20}, Case{{"-h"}, 0}}) {
        FakeHost host;
        // The host accepts this many bytes of standard output and refuses the write that goes
        // beyond them, so the number chooses the stage of the report at which the failure comes.
        host.stdout_fails_after = c.fails_after;
        const RunOutput r = run(host, c.args, one_failure);
        EXPECT_EQ(r.status, 101) << testing::PrintToString(c.args) << " " << c.fails_after;
        // One wording serves for all stages, so the line speaks of listing tests even when the
        // failure came during a run or while the usage text was written.
        EXPECT_EQ(r.err, "error: io error when listing tests: Broken pipe (os error 32)\n")
            << testing::PrintToString(c.args) << " " << c.fails_after;
    }
}

TEST(RunnerRun, ALogfileThatCannotBeCreatedStopsTheRunBeforeAnyTest) {
    FakeHost host;
    host.logfile_refusal = "Permission denied (os error 13)";
    const RunOutput r = run(host, {"--logfile", "/no/such/dir/log"}, all_pass);
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.err,
              "warning: `--logfile` is deprecated"
              "error: io error when listing tests: Permission denied (os error 13)\n");
    // The log file is opened before the report begins, so nothing at all may have gone to standard
    // output.
    EXPECT_EQ(r.out, "");
}

TEST(RunnerRun, ALogWriteThatFailsEndsTheRunWithTheSystemsMessage) {
    FakeHost host;
    // Here the file can be opened and the failure comes only when a result is written to it, so
    // the report has already begun by then.
    host.logfile_write_failure = "No space left on device (os error 28)";
    const RunOutput r = run(host, {"--logfile", "full.log", "--test-threads", "1"}, all_pass);
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.err,
              "warning: `--logfile` is deprecated"
              "error: io error when listing tests: No space left on device (os error 28)\n");
    // The run stops at the first result that could not be logged.
    EXPECT_EQ(r.out.find("test result"), std::string::npos) << r.out;
}

TEST(RunnerRun, ExperimentalOptionsAreRefusedUnlessEnabled) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--format", "json"}, {"--format=junit"}, {"--shuffle"},
          {"--shuffle-seed", "3"}, {"--fail-fast"}, {"--report-time"}, {"-Z", "unstable-options"},
          {"--force-run-in-process"}, {"--exclude-should-fail"}}) {
        // In this loop an empty text means that the variable is left unset; the line below skips
        // it. Setting it to an empty text would turn the options on, by the rule of the switch
        // variables.
        for (const char* value : {"", "0"}) {
            std::map<std::string, std::string> env;
            if (*value != '\0') env["GOLDEN_EXPERIMENTAL"] = value;
            const RunOutput refused = run(args, all_pass, env);
            EXPECT_EQ(refused.status, 101) << testing::PrintToString(args);
            EXPECT_TRUE(refused.err.starts_with("error: ")) << refused.err;
            EXPECT_EQ(refused.out, "");
        }
        // The same arguments must pass once the variable is set. This proves that the refusal
        // above came from the missing switch and not from a mistake in the arguments.
        const RunOutput accepted = run(args, all_pass, experimental);
        EXPECT_EQ(accepted.status, 0) << testing::PrintToString(args) << accepted.err;
    }
}

TEST(RunnerRun, FailFastStartsNoTestAfterTheFirstFailure) {
    const RunOutput r = run({"--fail-fast", "--test-threads", "1"}, two_failures, experimental);
    EXPECT_EQ(r.status, 101);
    EXPECT_NE(r.out.find("test zeta_first ... FAILED"), std::string::npos) << r.out;
    // The search includes the " ..." of a test's own line, because a bare name could also turn up
    // elsewhere in the report.
    EXPECT_EQ(r.out.find("eta_second ..."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("theta ..."), std::string::npos) << r.out;
}

TEST(RunnerRun, AShuffleSeedNamesOneOrder) {
    // The seed alone must fix the order, so two runs with the same seed have to agree in their
    // whole output.
    const auto first = run({"--shuffle-seed", "11", "--test-threads", "1"}, recorders, experimental);
    const auto again = run({"--shuffle-seed", "11", "--test-threads", "1"}, recorders, experimental);
    EXPECT_EQ(first.out, again.out);
    EXPECT_NE(first.out.find("running 3 tests; shuffle seed 11\n"), std::string::npos) << first.out;
}

// A seed read from the clock after 104 days of uptime passes 2^53; jq and
// JavaScript would round it, and the rounded seed names another order.
TEST(RunnerRun, AClockSeedReplaysInReadersThatHoldNumbersAsDoubles) {
    FakeHost host;
    host.environment = experimental;
    // In nanoseconds, 200 days are about 1.7 * 10^16, well above 2^53, which is about 9.0 * 10^15.
    // A seed taken straight from such a clock would not fit a double exactly.
    host.advance(std::chrono::hours(24 * 200));
    const auto shuffled = run(host, {"--format", "json", "--shuffle", "--test-threads", "1"}, recorders);
    const std::string key = "\"shuffle_seed\":";
    const auto at = shuffled.out.find(key);
    ASSERT_NE(at, std::string::npos) << shuffled.out;
    // Takes the digits from behind the key up to the next closing brace, which works because the
    // seed is the last field of its object.
    const std::string seed = shuffled.out.substr(at + key.size(), shuffled.out.find('}', at) - at - key.size());
    const std::uint64_t value = std::stoull(seed);
    // A trip through double and back gives the same number only if the double holds it exactly, so
    // this is the check a reader using doubles would depend on.
    EXPECT_EQ(static_cast<std::uint64_t>(static_cast<double>(value)), value) << seed;
    EXPECT_LE(value, harness::max_exact_seed) << seed;
    const auto replayed =
        run({"--format", "json", "--shuffle-seed", seed, "--test-threads", "1"}, recorders, experimental);
    // Keeps only the part of each started event from its event field to the end of the object, in
    // the order written. The two runs can then be compared by the order of their tests without
    // regard to other fields.
    const auto order = [](const std::string& out) {
        std::string names;
        for (std::size_t at = out.find("\"event\":\"started\",\"name\":"); at != std::string::npos;
             at = out.find("\"event\":\"started\",\"name\":", at + 1))
            names += out.substr(at, out.find('}', at) - at) + "\n";
        return names;
    };
    EXPECT_EQ(order(replayed.out), order(shuffled.out));
}

// An interrupt is heard from before the first test until the reports are
// closed: one that comes as the run starts keeps every test from starting,
// and one that comes while the final report is written lets it be finished
// and still ends the run with its line and status.
TEST(RunnerInterrupted, IsHeardFromTheStartUntilTheReportsAreClosed) {
    const std::string xml_path = "/out/test.xml";
    struct Case {
        const char* label;
        const char* when_written;  // the report text that the interrupt follows
        std::size_t tests_run;
        const char* out_ends_with;
    };
    const Case cases[] = {
        {"as the run starts", "running 3 tests", 0, "\nrunning 3 tests\n"},
        {"while the last report is written", "test result:", 3,
         "test result: ok. 3 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in 4.07s\n\n"},
    };
    for (const Case& c : cases) {
        FakeHost host;
        // Asks for an XML file beside the console report, so that the run has a second report to
        // close after the interrupt.
        host.environment[harness::xml_output_var] = xml_path;
        bool sent = false;
        // Called after each write to standard output. It sends the interrupt at the first write
        // that holds the wanted text, and the flag keeps it from being sent again once the runner
        // has heard it. If no one is watching, the flag stays false and the check below reports
        // it.
        host.after_stdout_write = [&](std::string_view bytes) {
            if (!sent && bytes.find(c.when_written) != std::string_view::npos)
                sent = host.interrupt({"SIGTERM", 143});
        };
        s::clear_sightings();
        const RunOutput r = run(host, {"--test-threads", "1"}, recorders);
        EXPECT_TRUE(sent) << c.label << ": the runner was not watching";
        // The status is the one handed over with the interrupt: 143, which is 128 plus 15, the
        // number of SIGTERM. It wins even in the second case, where all the tests had passed.
        EXPECT_EQ(r.status, 143) << c.label;
        EXPECT_EQ(s::sightings().size(), c.tests_run) << c.label;
        EXPECT_TRUE(r.out.ends_with(c.out_ends_with)) << c.label << ":\n" << r.out;
        EXPECT_EQ(r.err, "\ntest run interrupted by SIGTERM: running tests stopped, no further test started\n")
            << c.label;
        // Even a run cut off at its start must leave a complete document. A file that was never
        // written counts as empty here and fails the check.
        EXPECT_TRUE(host.file(xml_path).value_or("").ends_with("</testsuites>\n")) << c.label;
    }
}

// The JUnit document driven event by event, for what a whole run cannot show
// deterministically.
struct JunitDocument {
    // The order of these members matters: the writer is built on the host and the formatter on the
    // writer, and they are destroyed in the reverse order, so neither outlives what it writes to.
    FakeHost host;
    harness::ReportWriter writer{host};
    std::unique_ptr<harness::Formatter> formatter;

    JunitDocument() {
        harness::FormatSettings settings;
        settings.format = harness::ReportFormat::junit;
        // Fixed names, which appear in the documents expected below as the suite's name and
        // hostname.
        settings.suite_name = "suite";
        settings.host_name = "box";
        formatter = harness::make_formatter(settings, writer);
    }
    // Ends the run with no failed tests listed and a total of two seconds, shown as time="2.000".
    // That total stands in the opening tags, so the formatter can write them only now, and the
    // host's output is read after the call.
    std::string end() {
        const std::vector<harness::FinishedTest> none;
        formatter->run_end(harness::RunEnd{{}, none, none, std::chrono::seconds(2), false});
        return host.out();
    }
};

// The result keeps the address of the entry, so the entry must live until the formatter has
// finished with the result. This is why the tests hold their entries in named variables.
harness::TestResult passed(const TestEntry& e, double seconds) {
    return {&e, harness::Verdict::passed, "", std::chrono::duration<double>(seconds),
            std::nullopt, std::nullopt};
}

TEST(JunitReport, ALongRunningTestSaysSoInItsSystemErr) {
    const TestEntry slow_one = entry("slow_one", s::passes), quick = entry("quick", s::passes);
    JunitDocument doc;
    doc.formatter->run_start(2, std::nullopt);
    // This test starts first and ends last, yet it comes first in the document: test cases are
    // listed in the order they started, not in the order of their results.
    doc.formatter->test_start(slow_one);
    doc.formatter->test_start(quick);
    doc.formatter->test_result(passed(quick, 0.25));
    // The warning comes between the start and the result, so the formatter has to hold it until
    // the test case is written, and it must go to slow_one although quick started later.
    doc.formatter->test_long_running(slow_one, 60);
    doc.formatter->test_result(passed(slow_one, 61.5));
    EXPECT_EQ(doc.end(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuites name=\"suite\" tests=\"2\" failures=\"0\" errors=\"0\" time=\"2.000\">\n"
              "  <testsuite name=\"suite\" tests=\"2\" failures=\"0\" errors=\"0\" skipped=\"0\" "
              "time=\"2.000\" timestamp=\"1970-01-01T00:00:00+00:00\" hostname=\"box\">\n"
              "    <testcase classname=\"suite\" name=\"slow_one\" time=\"61.500\">\n"
              "      <system-err>test slow_one has been running for over 60 seconds\n</system-err>\n"
              "    </testcase>\n"
              "    <testcase classname=\"suite\" name=\"quick\" time=\"0.250\"/>\n"
              "  </testsuite>\n"
              "</testsuites>\n");
}

TEST(JunitReport, AnInterruptedRunMarksTheTestsItCutShortAndThoseItKeptFromStarting) {
    const TestEntry done = entry("done", s::passes), running = entry("running", s::passes),
                    never = entry("never", s::passes);
    JunitDocument doc;
    doc.formatter->run_start(3, std::nullopt);
    doc.formatter->test_start(done);
    doc.formatter->test_start(running);
    doc.formatter->test_result(passed(done, 0.5));
    // This test had started but gets no result, so it counts as an error, with the time it had
    // run: 1250 ms becomes 1.250.
    doc.formatter->test_interrupted(running, std::chrono::milliseconds(1250));
    // Reported without a test_start before it. It counts as skipped, so the suite shows 3 tests
    // with 1 error and 1 skipped, and the one that passed makes up the rest.
    doc.formatter->test_not_run(never, harness::NotRunCause::interrupted);
    // Closes the document in place of run_end, which is why the output is read directly and
    // JunitDocument's end is not called. The name given here appears in the property and in the
    // message of the test that was cut short.
    doc.formatter->run_interrupted({"SIGINT", {}, std::chrono::seconds(2)});
    EXPECT_EQ(doc.host.out(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuites name=\"suite\" tests=\"3\" failures=\"0\" errors=\"1\" time=\"2.000\">\n"
              "  <testsuite name=\"suite\" tests=\"3\" failures=\"0\" errors=\"1\" skipped=\"1\" "
              "time=\"2.000\" timestamp=\"1970-01-01T00:00:00+00:00\" hostname=\"box\">\n"
              "    <properties>\n"
              "      <property name=\"interrupted_by\" value=\"SIGINT\"/>\n"
              "    </properties>\n"
              "    <testcase classname=\"suite\" name=\"done\" time=\"0.500\"/>\n"
              "    <testcase classname=\"suite\" name=\"running\" time=\"1.250\">\n"
              "      <error message=\"interrupted by SIGINT before it ended\" type=\"interrupted\"/>\n"
              "    </testcase>\n"
              "    <testcase classname=\"suite\" name=\"never\" time=\"0.000\">\n"
              "      <skipped message=\"not run: an interrupt stopped the run before this test "
              "started\"/>\n"
              "    </testcase>\n"
              "  </testsuite>\n"
              "</testsuites>\n");
}

// libxml2's readers refuse a text node over 10,000,000 bytes at their
// default limits: each body is cut, at a character's start, with a note.
TEST(JunitReport, ABodyOverItsLimitIsCutAtACharacterWithANote) {
    struct Case {
        const char* label;
        std::string text;
        std::size_t limit;
        std::string expected;
    };
    // One character of two bytes. After "abcde" it takes up bytes 6 and 7, so a cut at 6 would
    // split it; the cut moves back to 5, and the note says 5 of 9 bytes, the 9 being 5 + 2 + 2.
    const std::string e_acute = "\xC3\xA9";
    const Case cases[] = {
        {"within the limit", "abcdef", 6, "abcdef"},
        {"over it", "abcdefgh", 6,
         "abcdef\n[cut here: 6 of 8 bytes shown; the whole text is in the console report and in --format json]\n"},
        {"a character across the cut", "abcde" + e_acute + "gh", 6,
         "abcde\n[cut here: 5 of 9 bytes shown; the whole text is in the console report and in --format json]\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(harness::junit_bounded(c.text, c.limit), c.expected) << c.label;
}

TEST(JunitReport, ToolOutputOverTenMegabytesKeepsEveryTextWithinItsLimit) {
    const TestEntry loud = entry("loud", s::passes);
    // Over the 10,000,000 bytes that a reader takes by default, and used for the output, the
    // message and the report, so that each place where long text can enter the document is tried.
    const std::string huge(12'000'000, 'x');
    harness::TestResult result{&loud, harness::Verdict::failed, huge, std::chrono::duration<double>(1.0),
                               std::nullopt, std::nullopt};
    result.failure = harness::TestFailure{};
    result.failure->message = huge + "\nsecond line";
    result.failure->report = huge;
    JunitDocument doc;
    doc.formatter->run_start(1, std::nullopt);
    doc.formatter->test_start(loud);
    doc.formatter->test_result(result);
    const std::string xml = doc.end();
    const std::string note = "[cut here: ";
    const auto message = xml.find("message=\"");
    ASSERT_NE(message, std::string::npos);
    // The 9 is the length of message=" itself, so the search starts inside the value and finds its
    // closing quote. The 200 leaves room for those characters and for the note about the cut.
    EXPECT_LT(xml.find('"', message + 9) - message, harness::junit_message_limit + 200);
    for (const char* element : {"<failure", "<system-out>"}) {
        const auto start = xml.find(element);
        ASSERT_NE(start, std::string::npos) << element;
        // The first > after the element's start ends its tag, because a > inside an attribute
        // value is written as &gt;.
        const auto body = xml.find('>', start) + 1;
        // A < in the text is escaped as well, so the next </ can only be the closing tag, and the
        // difference is the true length of the body.
        const auto end = xml.find("</", body);
        EXPECT_LT(end - body, harness::junit_body_limit + 200) << element;
        EXPECT_NE(xml.substr(body, end - body).find(note + "1000000 of 12000000 bytes shown"), std::string::npos)
            << element;
    }
}

TEST(JunitReport, TextIsFilteredByCodePointToWhatXmlAllows) {
    using harness::XmlContext;
    // The replacement character U+FFFD in UTF-8, put where XML 1.0 allows no such character or
    // where the bytes are no valid UTF-8.
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string text;       // as element content
        std::string attribute;  // as an attribute value
    };
    // An XML reader turns line feeds and tabs in attribute values into spaces, so these are
    // written as references there but left alone in text. A carriage return is a reference in
    // both, since readers normalise line ends. The row with a zero byte gives its length, 11,
    // because the string would otherwise end at that byte. A surrogate's three bytes are replaced
    // one by one, while U+FFFE and U+FFFF each count as one character.
    const std::vector<Case> cases = {
        {"plain", "plain", "plain"},
        {"<a & 'b'> \"c\"", "&lt;a &amp; &apos;b&apos;&gt; &quot;c&quot;",
         "&lt;a &amp; &apos;b&apos;&gt; &quot;c&quot;"},
        {"line\nfeed\ttab", "line\nfeed\ttab", "line&#10;feed&#9;tab"},
        {"cr\r\n", "cr&#13;\n", "cr&#13;&#10;"},
        {std::string("nul\0soh\x01us\x1f", 11), "nul" + fffd + "soh" + fffd + "us" + fffd,
         "nul" + fffd + "soh" + fffd + "us" + fffd},
        {"del\x7f c1\xC2\x85", "del\x7f c1\xC2\x85", "del\x7f c1\xC2\x85"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd, fffd + fffd},          // U+FFFE, U+FFFF
        {"\xEF\xBF\xBD\xEE\x80\x80", "\xEF\xBF\xBD\xEE\x80\x80", "\xEF\xBF\xBD\xEE\x80\x80"},
        {"\xED\xA0\x80", fffd + fffd + fffd, fffd + fffd + fffd},          // a surrogate's bytes
        {"bad\xC3(", "bad" + fffd + "(", "bad" + fffd + "("},
        {"\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
         "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},  // astral characters stay
    };
    for (const auto& c : cases) {
        EXPECT_EQ(harness::xml_escape(c.in, XmlContext::text), c.text) << c.in;
        EXPECT_EQ(harness::xml_escape(c.in, XmlContext::attribute), c.attribute) << c.in;
    }
}

TEST(JunitReport, TimestampIsUtcToTheSecondWithItsOffset) {
    using namespace std::chrono;
    struct Case {
        system_clock::time_point time;
        const char* expected;
    };
    // The middle row shows that fractions are cut off and not rounded: 58.999 seconds stay 58. It
    // also falls on 29 February of a leap year, one second before the last of that day.
    for (const Case& c :
         {Case{system_clock::time_point{}, "1970-01-01T00:00:00+00:00"},
          Case{system_clock::time_point{seconds(1709251198) + milliseconds(999)},
               "2024-02-29T23:59:58+00:00"},
          Case{system_clock::time_point{seconds(4102444799)}, "2099-12-31T23:59:59+00:00"}})
        EXPECT_EQ(harness::junit_timestamp(c.time), c.expected);
}

// One rule for the three switch variables: set to anything but "0" is on.
TEST(RunnerRun, SwitchVariablesFollowOneRule) {
    // Each switch comes with arguments and a test on the finished run that tells from its visible
    // effect whether the switch was on.
    struct Switch {
        const char* variable;
        std::vector<std::string> args;
        std::function<bool(const RunOutput&)> on;
    };
    // The signs differ: --fail-fast is accepted only when experimental options are on, a captured
    // failure has its own stdout block which vanishes without capture, and a call trace appears
    // only when asked for.
    const std::vector<Switch> switches = {
        {"GOLDEN_EXPERIMENTAL", {"--fail-fast"}, [](const RunOutput& r) { return r.status == 0; }},
        {"GOLDEN_NOCAPTURE", {},
         [](const RunOutput& r) { return r.out.find("---- gamma stdout ----") == std::string::npos; }},
        {"GOLDEN_BACKTRACE", {},
         [](const RunOutput& r) { return r.out.find("call trace:") != std::string::npos; }},
    };
    // Unset and empty are different: unset is off, while an empty text is on. Even "false" is on,
    // since only "0" turns a switch off.
    const std::vector<std::pair<std::optional<std::string>, bool>> values = {
        {std::nullopt, false}, {"0", false}, {"", true}, {"1", true}, {"yes", true}, {"false", true}};
    for (const auto& sw : switches) {
        for (const auto& [value, on] : values) {
            std::map<std::string, std::string> env;
            if (value) env[sw.variable] = *value;
            auto args = sw.args;
            args.insert(args.end(), {"--test-threads", "1"});
            // The experimental switch is read from the exit status, so it needs a registry in
            // which every test passes. The other two show their effect only in the report of a
            // failure.
            const RunOutput r = run(args, sw.variable == std::string("GOLDEN_EXPERIMENTAL")
                                              ? all_pass : one_failure, env);
            EXPECT_EQ(sw.on(r), on) << sw.variable << "=" << value.value_or("<unset>") << "\n"
                                    << r.out << r.err;
        }
    }
}

const std::string interrupt_line =
    "\ntest run interrupted by SIGINT: running tests stopped, no further test started\n";

TEST(RunnerInterrupted, StartsNoFurtherTestAndReportsNoneItCutShort) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        const std::vector<TestEntry>* registry;
        std::string out;
    };
    // The whole of standard output is expected, without a summary. In serial mode the open line of
    // the test beta stays as it was, with no verdict after it.
    const Case cases[] = {
        // The test that was running when the interrupt came gets no verdict.
        {"serial", {"--test-threads", "1"}, &interrupted_second, "\nrunning 3 tests\ntest alpha ... ok\ntest beta ... "},
        // The runner wakes while both tests still run; neither is reported.
        {"parallel", {"--test-threads", "2"}, &interrupted_while_running, "\nrunning 3 tests\n"},
    };
    for (const Case& c : cases) {
        s::clear_sightings();
        const RunOutput r = run(c.args, *c.registry);
        // The status is 130, which is 128 plus 2, the number of SIGINT.
        EXPECT_EQ(r.status, 130) << c.label;
        EXPECT_EQ(r.out, c.out) << c.label;
        EXPECT_EQ(r.err, interrupt_line) << c.label;
        // Both registries end in a recorder, so one sighting would already mean that a test was
        // started after the interrupt.
        EXPECT_TRUE(s::sightings().empty()) << c.label << ": the last test started";
    }
}

TEST(RunnerInterrupted, AHostThatCannotWatchStopsTheRunBeforeAnyTest) {
    FakeHost host;
    // The watch is set up before the first test, so a refusal ends the run as an error with status
    // 101 and no test is started.
    host.interrupt_watch_refusal = "no pipe left";
    s::clear_sightings();
    const RunOutput r = run(host, {}, recorders);
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.err, "error: cannot watch for interrupts: no pipe left\n");
    EXPECT_TRUE(s::sightings().empty());
}

TEST(RunnerTimeLimit, EachTestGetsTheLimitOfTheVariable) {
    for (const auto& [value, expected] :
         std::vector<std::pair<std::optional<std::string>, std::optional<std::chrono::seconds>>>{
             {std::nullopt, std::nullopt}, {"7", std::chrono::seconds(7)}}) {
        std::map<std::string, std::string> env;
        // The map stays empty for the unset case. An empty text would be a malformed value and
        // would stop the run.
        if (value) env["GOLDEN_TEST_TIMEOUT"] = *value;
        s::clear_sightings();
        ASSERT_EQ(run({}, recorders, env).status, 0);
        // All three tests must have left a sighting; otherwise the loop below could pass with
        // tests missing.
        ASSERT_EQ(s::sightings().size(), 3u);
        for (const auto& sighting : s::sightings()) EXPECT_EQ(sighting.stop_after, expected) << value.value_or("<unset>");
    }
}

TEST(RunnerTimeLimit, AMalformedValueIsRefusedBeforeAnyTest) {
    s::clear_sightings();
    const RunOutput r = run({}, recorders, {{"GOLDEN_TEST_TIMEOUT", "soon"}});
    EXPECT_EQ(r.status, 101);
    // The value is checked before the report begins, so not even the line with the number of tests
    // may be written.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: GOLDEN_TEST_TIMEOUT is set to \"soon\", but it should be a positive whole number of seconds\n");
    EXPECT_TRUE(s::sightings().empty());
}

}  // namespace
}  // namespace harness_test
