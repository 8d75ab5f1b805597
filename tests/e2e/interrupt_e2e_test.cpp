// The built suite interrupted by a signal, and stopped by its time limit,
// while the fake drel sleeps and leaves a sleeping process behind: afterwards
// no sandbox home is left and no process of the run is alive. The suite runs
// in a session of its own, so that every process it started can be found.
// Then what it needs of the machine: few descriptors, and no file written
// outside its own places, as a trace of every process it starts shows.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/fs/files.hpp"
#include "suite_fixture.hpp"
#include "suite_in_background.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace suite_fixture;
using Clock = std::chrono::steady_clock;

// A process's stat line; empty once it has gone, also while it is read
// (a stream would throw there).
std::string proc_stat(const fs::path& stat) {
    auto text = platform::read_file(stat);
    return text ? std::move(text).value() : std::string();
}

// The processes of a session that have not ended (zombies count as ended).
std::vector<pid_t> session_members(pid_t session) {
    std::vector<pid_t> members;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = proc_stat(entry.path() / "stat");
        // "pid (comm) state ppid pgrp session ...": comm may hold anything but ends at the last ')'.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 1));
        char state = 0;
        pid_t parent = 0, group = 0, sid = 0;
        if (fields >> state >> parent >> group >> sid && sid == session && state != 'Z')
            members.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return members;
}

std::size_t entries_in(const fs::path& dir) {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

// Polls `done` until it holds or `patience` passes; the outcome is the last answer.
template <class Done>
bool within(std::chrono::seconds patience, Done done) {
    const auto give_up = Clock::now() + patience;
    while (!done()) {
        if (Clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class SuiteProcess {
public:
    explicit SuiteProcess(const SuiteOptions& options) : prepared_(prepare_run(options)) { start(); }
    SuiteProcess(const SuiteProcess&) = delete;
    SuiteProcess& operator=(const SuiteProcess&) = delete;
    // A run that went wrong leaves nothing behind either.
    ~SuiteProcess() {
        for (pid_t p : session_members(pid_)) ::kill(p, SIGKILL);
        if (!reaped_) ::waitpid(pid_, nullptr, 0);
    }

    const fs::path& scratch() const { return prepared_.scratch.path(); }

    void send(int signal, bool to_group) const { ::kill(to_group ? -pid_ : pid_, signal); }

    // When the program started is a tracer of the suite: the suite, its one child.
    pid_t traced() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
        pid_t child = -1;
        in >> child;
        return child;
    }

    // Until the fake has recorded `runs` runs and as many lingering processes.
    bool wait_for_sleepers(std::size_t runs) const {
        return within(std::chrono::seconds(30), [&] {
            return entries_in(scratch() / "calls") >= runs && entries_in(scratch() / "lingerers") >= runs;
        });
    }

    // Until `count` helpers have let go of the streams and ignore the signals.
    bool wait_for_helpers(std::size_t count) const {
        return within(std::chrono::seconds(30), [&] { return entries_in(scratch() / "helpers") >= count; });
    }

    // Until `runs` stubborn fakes have noted a request to end.
    bool wait_for_requests_to_end(std::size_t runs) const {
        return within(std::chrono::seconds(30), [&] { return entries_in(scratch() / "asked_to_end") >= runs; });
    }

    // The suite's end; its status is -1 when it did not end in time. The
    // bound is far above the grace an ended tree gets, yet well below the
    // minute the fake's processes would live if nothing ended them.
    SuiteRun finish() {
        SuiteRun run;
        int raw = 0;
        const bool ended = within(std::chrono::seconds(20), [&] { return ::waitpid(pid_, &raw, WNOHANG) == pid_; });
        reaped_ = ended;
        if (ended && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
        run.out = platform::read_file(scratch() / "out").value();
        run.err = platform::read_file(scratch() / "err").value();
        collect(scratch(), run);
        return run;
    }

    // Whether every process of the run has ended, waiting a little for those
    // that were just killed.
    bool nothing_left_running() const {
        return within(std::chrono::seconds(10), [&] { return session_members(pid_).empty(); });
    }

private:
    void start() { pid_ = start_in_background(prepared_, scratch() / "out", scratch() / "err"); }

    PreparedRun prepared_;
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// Three tests whose tool runs sleep (one of them through bash), and two that
// would start if a thread were free.
const std::vector<std::string> three_running_two_waiting = {
    "--exact", "--test-threads", "3", "golden_deliver_no_target", "golden_list_empty",
    "golden_setup", "golden_stop_all", "golden_unknown_cmd"};

std::string sleeping_rules(bool stubborn) {
    const std::string keys = std::string("\tsleep=60000\tlinger=60000") + (stubborn ? "\tstubborn=1" : "");
    return "deliver nosuchid fromid" + keys + "\nlist" + keys + "\nsetup testid" + keys + "\n";
}

struct InterruptCase {
    const char* label;
    int signal;
    const char* name;
    bool to_group;   // the suite's process group, as a terminal's Ctrl-C
    bool stubborn;   // the tool goes on after SIGTERM: it is killed after the grace
    bool twice;      // a second interrupt ends the run at once
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.label; }

class Interrupted : public testing::TestWithParam<InterruptCase> {};

TEST_P(Interrupted, LeavesNoHomeAndNoProcessAndExitsWithTheSignalsStatus) {
    const InterruptCase& c = GetParam();
    SuiteProcess suite({.rules = sleeping_rules(c.stubborn), .args = three_running_two_waiting});
    ASSERT_TRUE(suite.wait_for_sleepers(3)) << "the three tool runs did not start";
    suite.send(c.signal, c.to_group);
    // A tool that goes on is first asked to end; the second signal comes once
    // the first has been acted on (two at once would arrive as one).
    if (c.stubborn) {
        EXPECT_TRUE(suite.wait_for_requests_to_end(3));
    }
    if (c.twice) suite.send(c.signal, c.to_group);
    const SuiteRun run = suite.finish();

    EXPECT_EQ(run.status, 128 + c.signal) << run.out << run.err;
    const std::string line = c.twice ? std::string("\ntest run interrupted again by ") + c.name + ": ended at once\n"
                                     : std::string("\ntest run interrupted by ") + c.name +
                                           ": running tests stopped, no further test started\n";
    EXPECT_EQ(run.err, line);
    // The three cut short get no verdict, and the two waiting never started.
    EXPECT_EQ(run.out, "\nrunning 5 tests\n");
    EXPECT_EQ(run.calls.size(), 3u);
    EXPECT_EQ(run.left_in_temp, std::vector<std::string>{});
    EXPECT_TRUE(suite.nothing_left_running());
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Interrupted,
    testing::Values(InterruptCase{"sigint_to_the_suite", SIGINT, "SIGINT", false, false, false},
                    InterruptCase{"sigint_to_its_group", SIGINT, "SIGINT", true, false, false},
                    InterruptCase{"sigterm_to_the_suite", SIGTERM, "SIGTERM", false, false, false},
                    InterruptCase{"sigterm_to_its_group", SIGTERM, "SIGTERM", true, false, false},
                    InterruptCase{"sighup_to_the_suite", SIGHUP, "SIGHUP", false, false, false},
                    InterruptCase{"tool_that_goes_on_after_sigterm", SIGINT, "SIGINT", false, true, false},
                    InterruptCase{"second_sigint_ends_at_once", SIGINT, "SIGINT", false, true, true},
                    InterruptCase{"second_sigterm_to_the_group", SIGTERM, "SIGTERM", true, true, true}),
    [](const auto& info) { return std::string(info.param.label); });

// A tool that leaves four storms of processes behind, each in a session of
// its own and forking all the while, then goes on after SIGTERM: a second
// interrupt ends them, round after round, before the homes go. Every process
// of a storm holds a lock shared through its descriptor 3, which is free
// only once all of them have ended.
TEST(SecondInterrupt, EndsAForkStormBeforeTheHomesGo) {
    const std::string storm =
        "trap \"\" INT TERM HUP; exec 3<\"$0/storm.lock\" >/dev/null 2>&1; flock -s 3; i=0; "
        "while [ $i -lt 500 ]; do setsid sleep 60 & i=$((i+1)); [ $i = 50 ] && : > \"$0/storm-going\"; done; wait";
    const std::string tool = ": >> \"$FAKE_DREL_DIR/storm.lock\"; for n in 1 2 3 4; do setsid sh -c '" + storm +
                             "' \"$FAKE_DREL_DIR\" & done; "
                             "while [ ! -e \"$FAKE_DREL_DIR/storm-going\" ]; do sleep 0.01; done";
    SuiteProcess suite({.rules = "setup testid\tshell=" + tool + "\tsleep=60000\tstubborn=1\n",
                        .args = {"--exact", "golden_setup"}});
    ASSERT_TRUE(within(std::chrono::seconds(30), [&] { return fs::exists(suite.scratch() / "storm-going"); }))
        << "the storm did not start";
    suite.send(SIGINT, false);
    EXPECT_TRUE(suite.wait_for_requests_to_end(1));
    suite.send(SIGINT, false);
    const SuiteRun run = suite.finish();

    EXPECT_EQ(run.status, 128 + SIGINT) << run.out << run.err;
    EXPECT_EQ(run.err, "\ntest run interrupted again by SIGINT: ended at once\n");
    EXPECT_EQ(run.left_in_temp, std::vector<std::string>{});
    const int lock = ::open((suite.scratch() / "storm.lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    EXPECT_TRUE(within(std::chrono::seconds(10), [&] { return ::flock(lock, LOCK_EX | LOCK_NB) == 0; }))
        << "a process of the storm outlived the suite";
    ::close(lock);
}

// The limit is far beyond what the eight other tests need, however loaded the
// machine, so that they pass; a tool that goes on after SIGTERM is tried on
// golden_setup alone, with a shorter limit that still leaves it ample time to
// start sleeping.
class TestTimeout : public testing::TestWithParam<bool> {};

TEST_P(TestTimeout, EndsTheToolsTreeAndFailsOnlyThatTest) {
    const bool stubborn = GetParam();
    const std::string limit = stubborn ? "3" : "10";
    SuiteProcess suite({.rules = std::string("setup testid\tsleep=60000\tlinger=60000") +
                                 (stubborn ? "\tstubborn=1" : "") + "\n",
                        .args = stubborn ? std::vector<std::string>{"--exact", "golden_setup"}
                                         : std::vector<std::string>{},
                        .env = {{"GOLDEN_TEST_TIMEOUT", limit}}});
    const SuiteRun run = suite.finish();

    EXPECT_EQ(run.status, 101) << run.out << run.err;
    EXPECT_EQ(entries_in(suite.scratch() / "asked_to_end"), stubborn ? 1u : 0u);
    for (const auto& name : test_names) {
        if (stubborn && name != "golden_setup") continue;
        EXPECT_NE(run.out.find("test " + name + " ... " + (name == "golden_setup" ? "FAILED" : "ok") + "\n"),
                  std::string::npos)
            << name << " in:\n" << run.out;
    }
    EXPECT_NE(run.out.find("failed to run drel.sh setup testid: the test passed its time limit of " + limit +
                           " s (GOLDEN_TEST_TIMEOUT), so this run was stopped with every process it started\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(entries_in(suite.scratch() / "lingerers"), 1u);
    EXPECT_EQ(run.left_in_temp, std::vector<std::string>{});
    EXPECT_TRUE(suite.nothing_left_running());
}

INSTANTIATE_TEST_SUITE_P(Tools, TestTimeout, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "tool_that_goes_on_after_sigterm" : "plain_tool"; });

// A helper the tool leaves behind that holds none of the run's streams and
// ignores SIGTERM: the run is not over while it lives, so an interrupt or the
// time limit ends it after the grace, and the suite ends only after that.
struct HelperCase {
    const char* label;
    bool tool_sleeps;  // the tool itself still runs when the signal comes
};

void PrintTo(const HelperCase& c, std::ostream* os) { *os << c.label; }

class HelperLeftBehind : public testing::TestWithParam<HelperCase> {};

TEST_P(HelperLeftBehind, DoesNotOutliveAnInterrupt) {
    const HelperCase& c = GetParam();
    SuiteProcess suite({.rules = std::string("setup testid\thelper=60000") + (c.tool_sleeps ? "\tsleep=60000" : "") + "\n",
                        .args = {"--exact", "golden_setup"}});
    ASSERT_TRUE(suite.wait_for_helpers(1)) << "the helper did not start";
    suite.send(SIGINT, false);
    const SuiteRun run = suite.finish();

    EXPECT_EQ(run.status, 128 + SIGINT) << run.out << run.err;
    EXPECT_EQ(run.err, "\ntest run interrupted by SIGINT: running tests stopped, no further test started\n");
    EXPECT_EQ(run.left_in_temp, std::vector<std::string>{});
    EXPECT_TRUE(suite.nothing_left_running());
}

INSTANTIATE_TEST_SUITE_P(Tools, HelperLeftBehind,
                         testing::Values(HelperCase{"while_the_tool_runs", true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(HelperLeftBehindTimeLimit, IsEndedAndTheRunFailsAsStoppedWithEveryProcess) {
    // golden_setup alone, with ample time to leave its helper before the limit.
    SuiteProcess suite({.rules = "setup testid\thelper=60000\tsleep=60000\n",
                        .args = {"--exact", "golden_setup"},
                        .env = {{"GOLDEN_TEST_TIMEOUT", "3"}}});
    const SuiteRun run = suite.finish();

    EXPECT_EQ(run.status, 101) << run.out << run.err;
    EXPECT_EQ(entries_in(suite.scratch() / "helpers"), 1u);
    EXPECT_NE(run.out.find("test golden_setup ... FAILED\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("failed to run drel.sh setup testid: the test passed its time limit of 3 s "
                           "(GOLDEN_TEST_TIMEOUT), so this run was stopped with every process it started\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.left_in_temp, std::vector<std::string>{});
    EXPECT_TRUE(suite.nothing_left_running());
}

// An interrupt in the suite's first milliseconds, right after it made its
// first folder (the probe of where the sandbox homes can go): it is caught
// and acted on like any later one, and the folder is removed all the same.
// A run that starts no watch (the usage text) still ends with its status.
TEST(EarlyInterrupt, IsCaughtAndLeavesNoFolder) {
    // The sanitizers' runtime wants to be loaded first; the preloaded file may come before it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    const struct {
        std::vector<std::string> args;
        std::string out_starts_with;
        std::string err;
    } cases[] = {
        {{}, "\nrunning " + std::to_string(test_names.size()) + " tests\n",
         "\ntest run interrupted by SIGTERM: running tests stopped, no further test started\n"},
        {{"--help"}, "Usage: ", ""},
    };
    for (const auto& c : cases) {
        const SuiteRun run = run_suite(
            {.args = c.args, .env = {{"LD_PRELOAD", SIGNAL_AT_MKDIR}, {"ASAN_OPTIONS", asan_options}}});
        const std::string label = testing::PrintToString(c.args);
        EXPECT_EQ(run.status, 128 + SIGTERM) << label << run.out << run.err;
        EXPECT_EQ(run.err, c.err) << label;
        EXPECT_TRUE(run.out.starts_with(c.out_starts_with)) << label << run.out;
        EXPECT_TRUE(run.calls.empty()) << label;
        EXPECT_EQ(run.left_in_temp, std::vector<std::string>{}) << label;
    }
}

// Whether the process runs (a zombie has ended).
bool running(pid_t pid) {
    const std::string stat = proc_stat("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The processes that escape= and writer= left, as they noted themselves.
std::vector<pid_t> escaped(const fs::path& scratch) {
    std::vector<pid_t> pids;
    std::error_code ec;
    for (fs::directory_iterator it(scratch / "escaped", ec), end; !ec && it != end; it.increment(ec))
        pids.push_back(static_cast<pid_t>(std::stol(it->path().filename().string())));
    return pids;
}

// A process that the tool leaves behind in a session of its own, holding none
// of the run's streams and ignoring SIGTERM (or writing into the home all the
// while): the run is over when the tool is, and the test ends the process
// before its home is removed, however the test ends. A test that passed stays
// passed, with a note naming it.
struct EscapeCase {
    const char* label;
    std::string rules;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    int signal;  // sent once the process and the last run have started; 0: none
    bool twice;  // a second signal, once the stubborn tool was asked to end
    std::size_t runs;  // of the tool, before the signal
    int status;
    std::string out_holds;
    std::string err;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.label; }

class ProcessLeftBehind : public testing::TestWithParam<EscapeCase> {};

TEST_P(ProcessLeftBehind, EndsWithItsTestAndLeavesNoHome) {
    const EscapeCase& c = GetParam();
    SuiteProcess suite({.rules = c.rules, .args = c.args, .env = c.env});
    if (c.signal != 0) {
        ASSERT_TRUE(within(std::chrono::seconds(30), [&] {
            return escaped(suite.scratch()).size() == 1 && entries_in(suite.scratch() / "calls") >= c.runs;
        })) << "the process or the last run did not start";
        suite.send(c.signal, false);
        if (c.twice) {
            EXPECT_TRUE(suite.wait_for_requests_to_end(1));
            suite.send(c.signal, false);
        }
    }
    const SuiteRun run = suite.finish();

    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_NE(run.out.find(c.out_holds), std::string::npos) << run.out;
    EXPECT_EQ(run.err, c.err);
    const std::vector<pid_t> left = escaped(suite.scratch());
    EXPECT_EQ(left.size(), 1u);
    for (pid_t pid : left) EXPECT_FALSE(running(pid)) << "process " << pid << " outlived its test";
    EXPECT_EQ(run.left_in_temp, std::vector<std::string>{});
}

const std::string interrupted_by_sigint =
    "\ntest run interrupted by SIGINT: running tests stopped, no further test started\n";
const std::string stopped_by_its_time_limit =
    ": the test passed its time limit of 3 s (GOLDEN_TEST_TIMEOUT), so this run was stopped with every "
    "process it started\n";

INSTANTIATE_TEST_SUITE_P(
    Tools, ProcessLeftBehind,
    testing::Values(
        EscapeCase{"test_passes", "setup testid\tescape=60000\n", {"--exact", "golden_setup"}, {}, 0, false, 0, 0,
                   "test golden_setup ... ok\n", "note: test golden_setup ended 1 process that its runs left running\n"},
        EscapeCase{"writer_in_the_home", "setup testid\twriter=60000\n", {"--exact", "golden_setup"}, {}, 0, false, 0, 0,
                   "test golden_setup ... ok\n", "note: test golden_setup ended 1 process that its runs left running\n"},
        EscapeCase{"test_fails", "setup testid\tescape=60000\texit=7\n", {"--exact", "golden_setup"}, {}, 0, false, 0,
                   101, "test golden_setup ... FAILED\n",
                   "note: test golden_setup ended 1 process that its runs left running\n"},
        EscapeCase{"time_limit_of_the_run_that_left_it", "setup testid\tescape=60000\tsleep=60000\n",
                   {"--exact", "golden_setup"}, {{"GOLDEN_TEST_TIMEOUT", "3"}}, 0, false, 0, 101,
                   "failed to run drel.sh setup testid" + stopped_by_its_time_limit, ""},
        EscapeCase{"time_limit_of_a_later_run", "setup recvr\tescape=60000\nstop recvr\tsleep=60000\n",
                   {"--exact", "golden_deliver"}, {{"GOLDEN_TEST_TIMEOUT", "3"}}, 0, false, 0, 0,
                   "test golden_deliver ... ok\n", "note: test golden_deliver ended 1 process that its runs left running\n"},
        EscapeCase{"interrupt_of_the_run_that_left_it", "setup testid\tescape=60000\tsleep=60000\n",
                   {"--exact", "golden_setup"}, {}, SIGINT, false, 1, 128 + SIGINT, "running 1 test\n",
                   interrupted_by_sigint},
        EscapeCase{"interrupt_of_a_later_run", "setup recvr\tescape=60000\ndeliver recvr senderid\tsleep=60000\n",
                   {"--exact", "golden_deliver"}, {}, SIGINT, false, 2, 128 + SIGINT, "running 1 test\n",
                   "note: test golden_deliver ended 1 process that its runs left running\n" + interrupted_by_sigint},
        EscapeCase{"second_interrupt", "setup testid\tescape=60000\tsleep=60000\tstubborn=1\n",
                   {"--exact", "golden_setup"}, {}, SIGINT, true, 1, 128 + SIGINT, "running 1 test\n",
                   "\ntest run interrupted again by SIGINT: ended at once\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// Under a limit of 20 open descriptors the suite runs no more tests at once
// than the limit leaves room for: every test passes and every home goes.
TEST(DescriptorLimit, ALowOneFailsNoTestAndLeavesNoHome) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit low = before;
    low.rlim_cur = 20;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const SuiteRun run = run_suite({});
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.left_in_temp, std::vector<std::string>{});
}

// What every traced process made, wrote, renamed or removed, and where, from
// strace's files (one per process): the calls that succeeded, with each path
// made whole from the folder its descriptor names.
std::vector<std::string> changed_paths(const fs::path& traces) {
    static const std::regex call(R"re(^(\w+)\((.*)\) += (-?\d+))re");
    static const std::regex argument(R"re((AT_FDCWD|\d+<([^>]*)>)?,? ?"((?:[^"\\]|\\.)*)")re");
    static const std::vector<std::string> changing = {
        "creat", "mkdir", "mkdirat", "rename", "renameat", "renameat2", "unlink", "unlinkat", "rmdir",
        "link", "linkat", "symlink", "symlinkat", "truncate", "mknod", "mknodat", "chmod", "fchmodat",
        "chown", "lchown", "fchownat", "utimensat", "utimes"};
    std::vector<std::string> changed;
    for (const auto& file : fs::directory_iterator(traces)) {
        std::ifstream in(file.path());
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (!std::regex_search(line, m, call) || m[3].str().starts_with("-")) continue;
            const std::string name = m[1], args = m[2];
            const bool opens = name == "open" || name == "openat" || name == "openat2";
            const bool writes = opens && std::regex_search(args, std::regex("O_WRONLY|O_RDWR|O_CREAT|O_TRUNC"));
            if (!writes && std::find(changing.begin(), changing.end(), name) == changing.end()) continue;
            // symlink's first path is what the link says, not a place written.
            auto from = args.cbegin();
            if (name == "symlink" || name == "symlinkat") from = std::find(from, args.cend(), ',');
            for (std::sregex_iterator it(from, args.cend(), argument), end; it != end; ++it) {
                const std::string folder = (*it)[2], path = (*it)[3];
                if (path.empty()) continue;
                changed.push_back(fs::path(path).is_absolute() || folder.empty()
                                      ? path
                                      : (fs::path(folder) / path).lexically_normal().string());
            }
        }
    }
    return changed;
}

std::vector<std::string> outside(const std::vector<std::string>& paths, const std::vector<fs::path>& places) {
    std::vector<std::string> found;
    for (const std::string& p : paths) {
        const bool inside = std::any_of(places.begin(), places.end(), [&](const fs::path& place) {
            const std::string root = place.lexically_normal().string();
            return p == root || p.starts_with(root + (root.ends_with("/") ? "" : "/"));
        });
        if (!inside) found.push_back(p);
    }
    return found;
}

// The suite and everything it starts, traced, make, write, rename and remove
// files only in its own places: its temporary folder with the homes (and the
// fake drel's records), the kept files, the report file, the golden folder
// during an update, and the devices. A passing run, a failing one that keeps
// its files and writes a report, an update, and a run ended by a second
// interrupt.
TEST(Footprint, NothingIsWrittenOutsideTheSuitesOwnPlaces) {
    const char* strace = "/usr/bin/strace";
    if (!fs::exists(strace)) GTEST_SKIP() << "strace is not installed";
    // LeakSanitizer does not work under a tracer.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::pair<std::string, std::string> no_leak_check{"ASAN_OPTIONS",
                                                            std::string(asan ? asan : "") + ":detect_leaks=0"};
    const platform::TempDir own = test_support::scratch_dir();
    const fs::path kept = own.path() / "kept", report = own.path() / "report.xml";
    fs::create_directories(kept);
    const auto traced = [&](const fs::path& traces, std::vector<std::string> args) {
        fs::create_directories(traces);
        std::vector<std::string> all = {"-f", "-ff", "-qq", "-y", "-s", "4096", "-e", "trace=%file",
                                        "-e", "signal=none", "-o", (traces / "trace").string(), "--",
                                        suite_program.string()};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    };
    const struct {
        const char* label;
        std::string rules;
        std::vector<std::pair<std::string, std::string>> env;
        bool update;
    } runs[] = {
        {"a passing run", "", {}, false},
        {"a failing run that keeps its files", "setup testid\texit=7\n",
         {{"GOLDEN_ARTIFACTS", kept.string()}, {"XML_OUTPUT_FILE", report.string()}}, false},
        {"an update", "", {{"GOLDEN_UPDATE", "1"}}, true},
    };
    for (const auto& r : runs) {
        const fs::path traces = own.path() / ("traces-" + std::to_string(&r - runs));
        std::vector<std::pair<std::string, std::string>> env = r.env;
        env.push_back(no_leak_check);
        PreparedRun prepared =
            prepare_run({.rules = r.rules, .args = traced(traces, {}), .env = env, .program = strace});
        const SuiteRun run = run_prepared(prepared);
        EXPECT_EQ(run.status, r.update || r.rules.empty() ? 0 : 101) << r.label << run.out << run.err;
        std::vector<fs::path> places = {prepared.scratch.path(), kept, report.parent_path(), "/dev"};
        if (r.update) places.push_back(golden_folder);
        const std::vector<std::string> changed = changed_paths(traces);
        EXPECT_FALSE(changed.empty()) << r.label << ": the trace shows nothing at all";
        EXPECT_EQ(outside(changed, places), std::vector<std::string>{}) << r.label;
    }

    const fs::path traces = own.path() / "traces-interrupted";
    SuiteProcess suite({.rules = sleeping_rules(true), .args = traced(traces, three_running_two_waiting),
                        .env = {no_leak_check}, .program = strace});
    ASSERT_TRUE(suite.wait_for_sleepers(3)) << "the three tool runs did not start";
    ::kill(suite.traced(), SIGINT);
    EXPECT_TRUE(suite.wait_for_requests_to_end(3));
    ::kill(suite.traced(), SIGINT);
    const SuiteRun run = suite.finish();
    EXPECT_EQ(run.err, "\ntest run interrupted again by SIGINT: ended at once\n");
    EXPECT_EQ(outside(changed_paths(traces), {suite.scratch(), "/dev"}), std::vector<std::string>{})
        << "a second interrupt";
}

TEST(TimeLimitVariable, AMalformedValueIsRefusedBeforeAnyTestRuns) {
    const SuiteRun run = run_suite({.env = {{"GOLDEN_TEST_TIMEOUT", "1.5"}}});
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "error: GOLDEN_TEST_TIMEOUT is set to \"1.5\", but it should be a positive whole number of seconds\n");
    EXPECT_TRUE(run.calls.empty());
}

}  // namespace
