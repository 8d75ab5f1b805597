// Whole runs of the runner over small in-process registries, with a fake
// host: whole reports compared with the approved files in baselines/, and how
// a run goes on after a failure, stops early and closes its reports.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness/cli/options.hpp"
#include "harness/cli/variables.hpp"
#include "harness/runner.hpp"
#include "samples.hpp"
#include "support/case_name.hpp"
#include "support/fake_host.hpp"
#include "whole_run.hpp"

namespace harness_test {
namespace {

using harness::TestEntry;
using namespace whole_run;
namespace s = samples;

// Works on a copy of what entry() builds and flips one flag, so the function itself stays an
// ordinary sample. The mixed registry pairs it once with a sample that fails and once with one
// that passes, which covers both outcomes of an expected failure.
constexpr TestEntry should_fail(std::string_view name, void (*function)()) {
    TestEntry e = entry(name, function);
    e.should_fail = true;
    return e;
}

// One registry that puts unlike verdicts into a single report: a pass, an ignored test with a
// reason and one with an empty reason, an unexpected throw, and the two outcomes of should_fail.
// Many baselines share it, so adding or renaming an entry changes all of their approved texts.
const std::vector<TestEntry> mixed{
    entry("a_passes", s::passes),
    ignored("b_ignored_with_reason", "needs a network"),
    ignored("c_ignored", ""),
    entry("d_throws", s::throws_other),
    should_fail("e_fails_as_expected", s::fails_assert),
    should_fail("f_passes_unexpectedly", s::passes),
};
// The waiting test is listed ahead of its partner, so a report written in order of ending differs
// from one in order of listing. Its baseline case leaves --test-threads out, because with a single
// thread the two could not overlap.
const std::vector<TestEntry> partners{entry("waits", s::waits_for_partner),
                                      entry("partner", s::passes)};
// The second entry prints and passes right after the one with hostile output, which shows whether
// the output of one test disturbs the record of the next.
const std::vector<TestEntry> hostile{entry("hostile", s::prints_hostile_then_fails),
                                     entry("plain", s::prints_and_passes)};

// The kind selects which time limits a test is held to, so tests that take equally long can get
// different verdicts under --ensure-time.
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
        // The time has to pass before the assertion, since the failure ends the test. In this
        // order the entry both overruns the unit limit and fails for a reason of its own.
        s::takes_300ms();
        s::fails_assert();
    }),
    of_kind("unit_quick", harness::TestKind::unit, s::passes)};

constexpr TestEntry with_span(std::string_view name, unsigned line) {
    TestEntry e = entry(name, s::passes);
    e.span = {"tests/listed.cpp", line, 13, line, static_cast<unsigned>(13 + name.size())};
    return e;
}
// Takes the entry by value so that it can wrap the result of any other helper, as it does below
// for with_span and for ignored. All labels travel in one string, divided by spaces.
constexpr TestEntry labelled(TestEntry e, std::string_view labels) {
    e.labels = labels;
    return e;
}
// The uneven spacing is deliberate input: two spaces between labels in the first entry and a
// leading space in the second must not turn into empty labels. The second entry also has no span
// set here, and the third has no labels; the json_list case skips that third one by name.
const std::vector<TestEntry> listed{labelled(with_span("alpha", 10), "pipeline  slow"),
                                    labelled(ignored("beta", "slow"), " one"), with_span("gamma", 30)};
// Meant for one thread: the first test has its verdict, the second raises the interrupt, and the
// third would leave a sighting if it were started after all.
const std::vector<TestEntry> interrupted_second{
    entry("alpha", s::passes), entry("beta", s::interrupts), entry("gamma", s::records)};
// Meant for two threads: the first two tests hold both of them when the interrupt comes, so the
// third can start only if the runner wrongly goes on. Its sighting would give that away.
const std::vector<TestEntry> interrupted_while_running{
    entry("a_waits", s::waits_for_interrupt), entry("b_interrupts", s::interrupts),
    entry("c_records", s::records)};

// A test that fails on its first try, one that fails on every try, one that passes.
const std::vector<TestEntry> retried{entry("a_flaky", s::fails_on_first_try),
                                     entry("b_broken", s::fails_equal_ints), entry("c_passes", s::passes)};
const std::vector<TestEntry> repeated{entry("a_second_run_fails", s::fails_on_second_run),
                                      entry("b_passes", s::passes), ignored("c_ignored", "")};
// Two retries come on top of the first try, so a test that keeps failing is tried three times and
// its final failure carries try number 3.
const std::map<std::string, std::string> retries_two{{"GOLDEN_EXPERIMENTAL", "1"},
                                                     {"GOLDEN_TEST_RETRIES", "2"}};
// Unlike the retry count, which may be 0, the repeat count starts at 1. Three leaves a run after
// the second one, where the first entry of the repeated registry fails, so going on and stopping
// there look different.
const std::map<std::string, std::string> repeat_three{{"GOLDEN_EXPERIMENTAL", "1"},
                                                      {"GOLDEN_TEST_REPEAT", "3"}};

// The name is both the key of the approved text and the label of the case in test output, so
// renaming a case means renaming its baseline too. The registry is held by pointer and must
// outlive the test program's parameters, which is why the registries are namespace-scope constants
// and not temporaries.
struct BaselineCase {
    std::string name;
    std::vector<std::string> args;
    const std::vector<TestEntry>* registry;
    std::map<std::string, std::string> env;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of BaselineCase. Without it a failing case would be described by a dump of the struct's bytes.
void PrintTo(const BaselineCase& c, std::ostream* os) { *os << c.name; }

class Baselines : public testing::TestWithParam<BaselineCase> {};

// Status, streams and files are not checked one by one here: transcript() turns the run into one
// text, and that text has to equal the approved one. Any change in what it covers shows up as a
// difference in the baseline.
TEST_P(Baselines, WholeRunMatchesApprovedText) {
    const BaselineCase& c = GetParam();
    expect_baseline(c.name, transcript(run(c.args, *c.registry, c.env)));
}

// The doc test takes 300 ms, which lies past the first number and short of the second, so it is
// slow without reaching the critical limit. The other kinds keep their defaults.
const std::map<std::string, std::string> doc_limits{{"GOLDEN_EXPERIMENTAL", "1"},
                                                    {"GOLDEN_TEST_TIME_DOC", "200,1000"}};

// Cases that run several tests ask for one thread, since the order of ending would otherwise vary;
// the exception is the partners case, whose order comes from the waiting itself. Cases that use a
// format other than the default, shuffling, --fail-fast or --ensure-time also set
// GOLDEN_EXPERIMENTAL. Retries alone do without it, as retries_terse_flaky_fails shows. The last
// two cases must be refused, so their transcripts hold an error and no results.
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
        BaselineCase{"retries", {"--test-threads", "1"}, &retried, retries_two},
        BaselineCase{"retries_json", {"--format", "json", "--test-threads", "1"}, &retried, retries_two},
        BaselineCase{"retries_junit", {"--format", "junit", "--test-threads", "1"}, &retried, retries_two},
        BaselineCase{"retries_terse_flaky_fails",
                     {"-q", "--test-threads", "1", "a_flaky"},
                     &retried,
                     {{"GOLDEN_TEST_RETRIES", "1"}, {"GOLDEN_FLAKY_RESULT", "fail"}}},
        BaselineCase{"retries_junit_flaky_fails",
                     {"--format", "junit", "--test-threads", "1", "a_flaky"},
                     &retried,
                     {{"GOLDEN_EXPERIMENTAL", "1"}, {"GOLDEN_TEST_RETRIES", "1"}, {"GOLDEN_FLAKY_RESULT", "fail"}}},
        BaselineCase{"repeat", {"--test-threads", "1"}, &repeated, repeat_three},
        BaselineCase{"repeat_json", {"--format", "json", "--test-threads", "1"}, &repeated, repeat_three},
        BaselineCase{"repeat_fail_fast", {"--fail-fast", "--test-threads", "1"}, &repeated, repeat_three},
        BaselineCase{"refused_option", {"--test-threads", "0", "alpha"}, &all_pass, {}},
        BaselineCase{"refused_thread_variable", {}, &all_pass, {{"GOLDEN_TEST_THREADS", "two"}}}),
    test_support::CaseName());

// The failure sits in the middle, at index 3, so tests follow it in either mode. Nine tests with
// one failure must give 8 passed and 1 failed, both with one thread and with four.
TEST(RunnerRun, AFailingTestDoesNotStopTheOthers) {
    std::vector<TestEntry> registry;
    const char* names[] = {"t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9"};
    for (int i = 0; i < 9; ++i) registry.push_back(entry(names[i], i == 3 ? s::fails_assert : s::passes));
    for (const char* threads : {"1", "4"}) {
        const RunOutput r = run({"--test-threads", threads}, registry);
        EXPECT_EQ(r.status, 101);
        // The match stops at "filtered out;" because the time taken follows it, and it leaves the
        // order of the result lines open, which four threads do not fix.
        EXPECT_NE(r.out.find("test result: FAILED. 8 passed; 1 failed; 0 ignored; 0 measured; "
                             "0 filtered out;"),
                  std::string::npos)
            << r.out;
    }
}

// The registry has two failing tests and runs on two threads, so the flag is also contended within
// one run: both failures may look at it at about the same time, and still one hint may come out.
TEST(RunnerRun, OnlyTheFirstFailureInTheProcessGetsTheHint) {
    // Two runs sharing one flag stand for one process.
    std::atomic<bool> flag{false};
    harness::RunConfig config;
    // The flag is lent by pointer and has to outlive both runs. Passing one in also keeps this
    // test independent of failures that other tests in this binary have already caused.
    config.hint_given = &flag;
    // Separate hosts keep the output of the two runs apart, so that hints can be counted per run.
    // The flag is then the one thing the runs share.
    FakeHost first_host, second_host;
    const RunOutput first = run(first_host, {"--test-threads", "2"}, two_failures, config);
    const RunOutput second = run(second_host, {"--test-threads", "2"}, two_failures, config);
    // The search resumes one character past each match, so a text with the mark in two places
    // gives 2, and one without it gives 0 because the loop is never entered.
    auto count = [](const std::string& text) {
        std::size_t n = 0;
        for (auto at = text.find("hint: "); at != std::string::npos; at = text.find("hint: ", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(first.out), 1u) << first.out;
    EXPECT_EQ(count(second.out), 0u) << second.out;
    EXPECT_EQ(first.status, 101);
    EXPECT_TRUE(flag.load());
}

// One thread makes the outcome exact: with more, a second test could already be running when the
// first one fails, and it would rightly be reported.
TEST(RunnerRun, FailFastStartsNoTestAfterTheFirstFailure) {
    const RunOutput r = run({"--fail-fast", "--test-threads", "1"}, two_failures, experimental);
    EXPECT_EQ(r.status, 101);
    EXPECT_NE(r.out.find("test zeta_first ... FAILED"), std::string::npos) << r.out;
    // The trailing dots tie the match to a result line. A bare name could also turn up elsewhere
    // in the report without the test having been started.
    EXPECT_EQ(r.out.find("eta_second ..."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("theta ..."), std::string::npos) << r.out;
}

// The complete output is compared, not just the names, so the runs must agree in order, in
// verdicts and in the closing line. One thread is needed for that, as the seed fixes the order of
// starting and not that of ending.
TEST(RunnerRun, AShuffleSeedNamesOneOrder) {
    const auto first = run({"--shuffle-seed", "11", "--test-threads", "1"}, recorders, experimental);
    const auto again = run({"--shuffle-seed", "11", "--test-threads", "1"}, recorders, experimental);
    EXPECT_EQ(first.out, again.out);
    EXPECT_NE(first.out.find("running 3 tests; shuffle seed 11\n"), std::string::npos) << first.out;
}

// The numeric cases sit right at the edges: 101 is one above the largest retry count, while 0 and
// 100001 are one outside each end of the repeat range. "FAIL" shows that the flaky setting is
// matched with regard to case.
TEST(RunnerRetries, AValueOutsideItsRuleIsRefusedBeforeAnyTestRuns) {
    const struct {
        const char* name;
        const char* value;
        const char* rule;
    } cases[] = {
        {"GOLDEN_TEST_RETRIES", "two", "a whole number from 0 to 100"},
        {"GOLDEN_TEST_RETRIES", "101", "a whole number from 0 to 100"},
        {"GOLDEN_TEST_REPEAT", "0", "a whole number from 1 to 100000"},
        {"GOLDEN_TEST_REPEAT", "100001", "a whole number from 1 to 100000"},
        {"GOLDEN_FLAKY_RESULT", "FAIL", "pass or fail"},
    };
    for (const auto& c : cases) {
        // Sightings are kept outside the single run, so marks left by an earlier test or an
        // earlier round must be cleared or the emptiness check below would mean nothing.
        s::clear_sightings();
        const RunOutput r = run({}, recorders, {{c.name, c.value}});
        EXPECT_EQ(r.status, 101) << c.name << "=" << c.value;
        EXPECT_EQ(r.err, "error: " + std::string(c.name) + " is set to \"" + c.value + "\", but it should be " +
                             c.rule + "\n");
        EXPECT_TRUE(s::sightings().empty()) << c.name << "=" << c.value;
    }
}

// --fail-fast acts on a test's last try: a test whose try fails once the run
// is stopping is not tried again, while the test that stopped it had all of its tries.
TEST(RunnerRetries, FailFastStopsRetryingAtOnce) {
    // The second test holds its failure back until the report shows the final failure of the
    // first. The text it waits for cannot match an earlier try, since those are written as
    // "try_failed". Both tests must therefore run at once, and the report must be JSON; with one
    // thread or another format the wait would not be met as intended.
    const std::vector<TestEntry> registry{entry("a_broken", s::fails_assert), entry("b_fails_later", [] {
                                              s::host->wait_for_output(R"("event":"failed","name":"a_broken")");
                                              s::fails_assert();
                                          }), entry("c_never_starts", s::passes)};
    const RunOutput r = run({"--fail-fast", "--test-threads", "2", "--format", "json"}, registry,
                            {{"GOLDEN_EXPERIMENTAL", "1"}, {"GOLDEN_TEST_RETRIES", "2"}});
    EXPECT_EQ(r.status, 101);
    // With two retries the tries of a_broken are numbered 1 to 3, so try 2 is still a "try_failed"
    // and try 3 is the verdict. For b_fails_later the very first try is already the verdict.
    for (const char* line :
         {R"({"type":"test","event":"try_failed","name":"a_broken","try":2,)",
          R"({"type":"test","event":"failed","name":"a_broken","try":3,)",
          R"({"type":"test","event":"failed","name":"b_fails_later","try":1,)",
          R"({"type":"test","event":"not_run","name":"c_never_starts",)"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(r.out.find(R"("event":"try_failed","name":"b_fails_later")"), std::string::npos) << r.out;
}

// The thread of a retry refused: the failed try is the test's result, whole,
// and the run stops as without retries.
TEST(RunnerRetries, ARetryWithoutAThreadLeavesTheFailedTryAsTheResult) {
    FakeHost host;
    host.environment = {{"GOLDEN_EXPERIMENTAL", "1"}, {"GOLDEN_TEST_RETRIES", "1"}};
    host.spawn_refusal = std::errc::not_enough_memory;
    // Spawns are counted from 0: the first try gets its thread, and the spawn with index 1, which
    // is the retry, is the first to be refused.
    host.spawn_refused_from = 1;
    const RunOutput r = run(host, {"--format", "json", "--test-threads", "1"}, {entry("alpha", s::fails_equal_ints)});
    EXPECT_EQ(r.status, 101);
    // The system's wording for the error differs between standard libraries, so the expected line
    // is built from the same error code instead of being spelled out.
    EXPECT_EQ(r.err, "failed to spawn thread to run test: " +
                         std::make_error_code(std::errc::not_enough_memory).message() + "\n");
    // The event has to be "failed" and not "try_failed", although a retry was allowed, and it must
    // carry the message of the try that did run. The time is exactly zero because nothing moves
    // the fake host's clock.
    EXPECT_NE(r.out.find(R"({"type":"test","event":"failed","name":"alpha","try":1,"exec_time":0.000000,)"
                         R"("failure_type":"assertion","message":"exit code mismatch for sample)"),
              std::string::npos)
        << r.out;
}

// A try cut short by an interrupt ends the run as an interrupt does: no
// verdict for the test, no further try, the interrupt's status.
TEST(RunnerRetries, AnInterruptDuringARetryEndsTheRun) {
    // Three retries would allow four tries, and the interrupt comes in the second. Tries are thus
    // left over, which makes the absence of a third one meaningful.
    const std::vector<TestEntry> registry{entry("a_interrupted", s::fails_then_interrupts),
                                          entry("b_records", s::records)};
    const auto env = std::map<std::string, std::string>{{"GOLDEN_EXPERIMENTAL", "1"}, {"GOLDEN_TEST_RETRIES", "3"}};
    s::clear_sightings();
    const RunOutput pretty = run({"--test-threads", "1"}, registry, env);
    EXPECT_EQ(pretty.status, 130);
    // The text breaks off after the dots: the line was opened for the test and gets no verdict.
    // The failed first try leaves no trace in this format, which is why the JSON run below is
    // needed to see it.
    EXPECT_EQ(pretty.out, "\nrunning 2 tests\ntest a_interrupted ... ");
    EXPECT_TRUE(s::sightings().empty()) << "the next test started";
    const RunOutput json = run({"--test-threads", "1", "--format", "json"}, registry, env);
    EXPECT_EQ(json.status, 130);
    for (const char* line : {R"({"type":"test","event":"try_failed","name":"a_interrupted","try":1,)",
                             R"({"type":"test","event":"interrupted","name":"a_interrupted",)",
                             R"({"type":"test","event":"not_run","name":"b_records",)"})
        EXPECT_NE(json.out.find(line), std::string::npos) << line << "\n" << json.out;
    EXPECT_EQ(json.out.find(R"("try":3)"), std::string::npos) << json.out;
}

// The leading line break closes a result line that the interrupt may have left open, such as "test
// beta ... ". The line goes to the error stream, so the report itself ends where it was cut.
const std::string interrupt_line =
    "\ntest run interrupted by SIGINT: running tests stopped, no further test started\n";

// A seed read from the clock after 104 days of uptime passes 2^53; jq and
// JavaScript would round it, and the rounded seed names another order.
TEST(RunnerRun, AClockSeedReplaysInReadersThatHoldNumbersAsDoubles) {
    FakeHost host;
    host.environment = experimental;
    // 200 days are about 1.7e16 nanoseconds, well past 2^53, which is about 9.0e15. A clock value
    // used unreduced as the seed would therefore fail the checks below.
    host.advance(std::chrono::hours(24 * 200));
    const auto shuffled = run(host, {"--format", "json", "--shuffle", "--test-threads", "1"}, recorders);
    const std::string key = "\"shuffle_seed\":";
    const auto at = shuffled.out.find(key);
    ASSERT_NE(at, std::string::npos) << shuffled.out;
    // Takes the digits between the key and the next closing brace, which relies on the seed being
    // the last field of its object. A field added after it would end up in this text.
    const std::string seed = shuffled.out.substr(at + key.size(), shuffled.out.find('}', at) - at - key.size());
    const std::uint64_t value = std::stoull(seed);
    // The round trip through double shows that this value is exact, but some larger even numbers
    // survive it as well. The bound on the next check is what holds for whatever the clock happens
    // to read.
    EXPECT_EQ(static_cast<std::uint64_t>(static_cast<double>(value)), value) << seed;
    EXPECT_LE(value, harness::max_exact_seed) << seed;
    const auto replayed =
        run({"--format", "json", "--shuffle-seed", seed, "--test-threads", "1"}, recorders, experimental);
    // Reduces a report to the text of its "started" events, one per line, so the comparison sees
    // the order of the tests and nothing about seeds or times.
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
    // Each case ties an interrupt to a piece of report text, then states how many tests may have
    // run by the end and how the console report must close.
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
        // The XML file is asked for as well, so that the test covers a second report, one that is
        // still to be closed when the interrupt comes.
        host.environment[harness::xml_output_var.name] = xml_path;
        bool sent = false;
        // The hook runs inside the runner's own write, which places the interrupt at an exact
        // point of the report without any timing. The flag lets one interrupt through; if the
        // runner was not watching, it stays false and the check after the run reports that.
        host.after_stdout_write = [&](std::string_view bytes) {
            if (!sent && bytes.find(c.when_written) != std::string_view::npos)
                sent = host.interrupt({"SIGTERM", 143});
        };
        s::clear_sightings();
        const RunOutput r = run(host, {"--test-threads", "1"}, recorders);
        EXPECT_TRUE(sent) << c.label << ": the runner was not watching";
        // The status is the one handed over with the signal, 143 being the usual 128 plus 15 for
        // SIGTERM, even in the case where all three tests passed.
        EXPECT_EQ(r.status, 143) << c.label;
        EXPECT_EQ(s::sightings().size(), c.tests_run) << c.label;
        EXPECT_TRUE(r.out.ends_with(c.out_ends_with)) << c.label << ":\n" << r.out;
        EXPECT_EQ(r.err, "\ntest run interrupted by SIGTERM: running tests stopped, no further test started\n")
            << c.label;
        // A missing file counts as empty text here, so it fails the check like a truncated one. An
        // interrupted run must still leave a complete document.
        EXPECT_TRUE(host.file(xml_path).value_or("").ends_with("</testsuites>\n")) << c.label;
    }
}

// Serial and parallel runs are cut at different points, and the output is compared exactly, so any
// verdict for a test cut short would show. The status is 130, the usual 128 plus 2 for SIGINT.
TEST(RunnerInterrupted, StartsNoFurtherTestAndReportsNoneItCutShort) {
    struct Case {
        const char* label;
        std::vector<std::string> args;
        const std::vector<TestEntry>* registry;
        std::string out;
    };
    const Case cases[] = {
        // The test that was running when the interrupt came gets no verdict.
        {"serial", {"--test-threads", "1"}, &interrupted_second, "\nrunning 3 tests\ntest alpha ... ok\ntest beta ... "},
        // The runner wakes while both tests still run; neither is reported.
        {"parallel", {"--test-threads", "2"}, &interrupted_while_running, "\nrunning 3 tests\n"},
    };
    for (const Case& c : cases) {
        s::clear_sightings();
        const RunOutput r = run(c.args, *c.registry);
        EXPECT_EQ(r.status, 130) << c.label;
        EXPECT_EQ(r.out, c.out) << c.label;
        EXPECT_EQ(r.err, interrupt_line) << c.label;
        // The last entry of both registries records itself, so an empty list proves that it was
        // never started, which the report alone could not show.
        EXPECT_TRUE(s::sightings().empty()) << c.label << ": the last test started";
    }
}

// A test whose failure was known when the interrupt came (it was still
// keeping its files) stays failed in every report; a test that fails once
// the interrupt came, as its runs are cut short, still gets no verdict.
TEST(RunnerInterrupted, AFailureKnownBeforeTheInterruptStaysAFailure) {
    // Two threads let the first two tests run side by side. Both end in a failed assertion or the
    // like, but the second reaches it only after the interrupt, so exactly one of the two failures
    // may be reported.
    const std::vector<TestEntry> registry{entry("a_fails", s::fails_then_interrupted),
                                          entry("b_waits", [] {
                                              s::waits_for_interrupt();
                                              s::fails_assert();
                                          }),
                                          entry("c_records", s::records)};
    // Reports are checked by fragments and not as a whole: what must be there is the known
    // failure, what must be absent is a verdict for the test that was cut short.
    struct Case {
        const char* format;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"pretty", {"\ntest a_fails ... FAILED\n"}, {"b_waits ..."}},
        {"json", {R"({"type":"test","event":"failed","name":"a_fails")"}, {R"("event":"failed","name":"b_waits")"}},
        {"junit", {R"(failures="1" errors="1")", "<failure"}, {R"(failures="0")"}},
    };
    for (const Case& c : cases) {
        s::clear_sightings();
        const RunOutput r = run({"--test-threads", "2", "--format", c.format}, registry, experimental);
        EXPECT_EQ(r.status, 130) << c.format;
        EXPECT_EQ(r.err, interrupt_line) << c.format;
        for (const auto& text : c.present) EXPECT_NE(r.out.find(text), std::string::npos) << c.format << ":\n" << r.out;
        for (const auto& text : c.absent) EXPECT_EQ(r.out.find(text), std::string::npos) << c.format << ":\n" << r.out;
        EXPECT_TRUE(s::sightings().empty()) << c.format << ": the last test started";
    }
}

// This is a refusal and not an interrupt, so the status is 101 and the message is an ordinary
// error line. Running tests without the watch would mean an interrupt could not be handled as the
// tests above require.
TEST(RunnerInterrupted, AHostThatCannotWatchStopsTheRunBeforeAnyTest) {
    FakeHost host;
    host.interrupt_watch_refusal = "no pipe left";
    s::clear_sightings();
    const RunOutput r = run(host, {}, recorders);
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.err, "error: cannot watch for interrupts: no pipe left\n");
    EXPECT_TRUE(s::sightings().empty());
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
        // The number is how much output is accepted before writes start to fail, so 0 fails the
        // first write and larger values let part of the report through first.
        host.stdout_fails_after = c.fails_after;
        const RunOutput r = run(host, c.args, one_failure);
        EXPECT_EQ(r.status, 101) << testing::PrintToString(c.args) << " " << c.fails_after;
        // The same line is expected in all cases, including those that run tests or print the
        // usage, so its wording about listing says nothing about the mode.
        EXPECT_EQ(r.err, "error: io error when listing tests: Broken pipe (os error 32)\n")
            << testing::PrintToString(c.args) << " " << c.fails_after;
    }
}

// The log is opened before the report begins, which is why the output must be wholly empty,
// without even the line that announces the tests.
TEST(RunnerRun, ALogfileThatCannotBeCreatedStopsTheRunBeforeAnyTest) {
    FakeHost host;
    host.logfile_refusal = "Permission denied (os error 13)";
    const RunOutput r = run(host, {"--logfile", "/no/such/dir/log"}, all_pass);
    EXPECT_EQ(r.status, 101);
    // The two literals join without a line break, so the expected text has the error directly
    // behind the warning.
    EXPECT_EQ(r.err,
              "warning: `--logfile` is deprecated"
              "error: io error when listing tests: Permission denied (os error 13)\n");
    EXPECT_EQ(r.out, "");
}

TEST(RunnerRun, ALogWriteThatFailsEndsTheRunWithTheSystemsMessage) {
    FakeHost host;
    host.logfile_write_failure = "No space left on device (os error 28)";
    const RunOutput r = run(host, {"--logfile", "full.log", "--test-threads", "1"}, all_pass);
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.err,
              "warning: `--logfile` is deprecated"
              "error: io error when listing tests: No space left on device (os error 28)\n");
    // The run stops at the first result that could not be logged.
    EXPECT_EQ(r.out.find("test result"), std::string::npos) << r.out;
}

// The JUnit file a build system names through the environment, opened with
// the other reports; these tests read the host's streams and files.
namespace xml_report {

using status_only::run;

// The path exists only inside the fake host, where file() and put_file() look it up; the real file
// system is not touched.
constexpr const char* xml_path = "/out/test.xml";

// Three runs of the same tests are set side by side: plain console, JUnit on the console, and
// plain console with the file. The last must equal the first in status and both streams, and its
// file must equal the output of the second byte for byte.
TEST(XmlOutputFile, HoldsTheJunitReportAndTheConsoleIsUnchanged) {
    const std::vector<std::string> serial{"--test-threads", "1"};
    FakeHost plain;
    const int plain_status = run(plain, serial, one_failure);

    FakeHost junit;
    // JUnit as a console format needs the experimental switch. The third run below does not set
    // it, so the file must work without it.
    junit.environment["GOLDEN_EXPERIMENTAL"] = "1";
    std::vector<std::string> junit_args = serial;
    junit_args.insert(junit_args.end(), {"--format", "junit"});
    // Stops the test here if it fails, since this run's output is the reference for the file.
    ASSERT_EQ(run(junit, junit_args, one_failure), 101);

    FakeHost both;
    both.environment[harness::xml_output_var.name] = xml_path;
    EXPECT_EQ(run(both, serial, one_failure), plain_status);
    EXPECT_EQ(both.out(), plain.out());
    EXPECT_EQ(both.err(), plain.err());
    // Comparing optionals makes a file that was not written differ from an empty one, so both
    // faults are caught by one check.
    EXPECT_EQ(both.file(xml_path), std::optional<std::string>(junit.out()));
}

TEST(XmlOutputFile, BesidesAnotherFormat) {
    FakeHost host;
    host.environment = {{"GOLDEN_EXPERIMENTAL", "1"}, {harness::xml_output_var.name, xml_path}};
    EXPECT_EQ(run(host, {"--format", "json"}, five), 0);
    EXPECT_TRUE(host.out().starts_with("{\"type\":\"suite\",\"event\":\"started\"")) << host.out();
    const std::string xml = host.file(xml_path).value_or("");
    EXPECT_TRUE(xml.starts_with("<?xml")) << xml;
    EXPECT_NE(xml.find("tests=\"5\" failures=\"0\""), std::string::npos) << xml;
}

TEST(XmlOutputFile, NotCreatableIsRefusedBeforeAnythingRuns) {
    FakeHost host;
    host.environment[harness::xml_output_var.name] = xml_path;
    // The fake host applies this refusal to the XML file as well as to a --logfile. Here the
    // message has to name the variable and the path, because the user gave no option that it could
    // refer to.
    host.logfile_refusal = "No such file or directory (os error 2)";
    EXPECT_EQ(run(host, {}, five), 101);
    EXPECT_EQ(host.out(), "");
    EXPECT_EQ(host.err(),
              "error: XML_OUTPUT_FILE is set to \"/out/test.xml\", but the file cannot be written: "
              "No such file or directory (os error 2)\n");
}

// The file appears only with a whole document: a run that ends without one
// leaves nothing there, and a build system writes its own report instead.
TEST(XmlOutputFile, IsPutInPlaceOnlyWhole) {
    // The set-up is a plain function pointer, which works because the lambdas capture nothing. It
    // runs after the path is set and before the run, and the run's status is ignored since the
    // file alone is the subject here.
    struct Case {
        const char* label;
        void (*set_up)(FakeHost&);
        bool placed;
    };
    const Case cases[] = {
        {"a finished run", [](FakeHost&) {}, true},
        {"the console cannot be written", [](FakeHost& h) { h.stdout_fails_after = 0; }, false},
        {"the file cannot be written",
         [](FakeHost& h) { h.logfile_write_failure = "No space left on device (os error 28)"; }, false},
    };
    for (const Case& c : cases) {
        FakeHost host;
        host.environment[harness::xml_output_var.name] = xml_path;
        c.set_up(host);
        (void)run(host, {}, five);
        const std::optional<std::string> xml = host.file(xml_path);
        // The text is put into the message through value_or, so a missing file can be described
        // without reading an empty optional.
        EXPECT_EQ(xml.has_value(), c.placed) << c.label << ": " << xml.value_or("<none>");
        if (c.placed) {
            EXPECT_TRUE(xml->ends_with("</testsuites>\n")) << c.label << ": " << *xml;
        }
    }
}

// A run that writes no report of its own must not leave an earlier run's
// there, where a build system would read it as this run's; a listing is a
// report of its own.
TEST(XmlOutputFile, AListingTheUsageOrARefusalLeavesNoEarlierReport) {
    // The variable is optional so that leaving it unset stays distinct from setting it to some
    // text. The listing flag stands for the expected end: a new report in the file, or no file at
    // all.
    struct Case {
        const char* label;
        std::vector<std::string> args;
        std::optional<const char*> variable;  // GOLDEN_TEST_THREADS
        int status;
        bool listing;
    };
    const Case cases[] = {
        {"--list", {"--list"}, std::nullopt, 0, true},
        {"--list --format junit", {"--list", "--format", "junit"}, std::nullopt, 0, true},
        {"--help", {"--help"}, std::nullopt, 0, false},
        {"a refused option", {"--no-such-option"}, std::nullopt, 101, false},
        {"a refused variable", {}, "many", 101, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeHost host;
        host.environment = {{"GOLDEN_EXPERIMENTAL", "1"}, {harness::xml_output_var.name, xml_path}};
        if (c.variable) host.environment["GOLDEN_TEST_THREADS"] = *c.variable;
        // The planted report claims 9 tests while the registry has 5, so a leftover cannot be
        // mistaken for the report of this run.
        host.put_file(xml_path, "<testsuites tests=\"9\" failures=\"0\"/>\n");
        EXPECT_EQ(run(host, c.args, five), c.status) << host.err();
        const std::optional<std::string> xml = host.file(xml_path);
        EXPECT_EQ(xml.has_value(), c.listing) << xml.value_or("");
        if (c.listing) {
            // A listing counts all five tests and marks all five as skipped, so a reader of the
            // file cannot take them for passes. This holds without --format junit too.
            EXPECT_NE(xml->find("tests=\"5\" failures=\"0\" errors=\"0\" skipped=\"5\""), std::string::npos) << *xml;
            EXPECT_NE(xml->find("<skipped message=\"listed, not run\"/>"), std::string::npos) << *xml;
        }
    }
}

// Here the write failure surfaces late: the console report is complete and says that all five
// passed, yet the run ends with 101. A --logfile that fails in the same way stops the run at the
// first result instead.
TEST(XmlOutputFile, AFailedWriteFailsTheRunAfterTheConsoleReport) {
    FakeHost host;
    host.environment[harness::xml_output_var.name] = xml_path;
    host.logfile_write_failure = "No space left on device (os error 28)";
    EXPECT_EQ(run(host, {}, five), 101);
    EXPECT_NE(host.out().find("test result: ok. 5 passed"), std::string::npos) << host.out();
    EXPECT_EQ(host.err(),
              "error: XML_OUTPUT_FILE is set to \"/out/test.xml\", but the file cannot be written: "
              "No space left on device (os error 28)\n");
}

}  // namespace xml_report

}  // namespace
}  // namespace harness_test
