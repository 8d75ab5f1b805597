// An owner of runs on Linux: what a run left running, in a session of its own,
// with an emptied environment or forking all the while, is ended by the run's
// owner, and only by that owner; one that ended the run's keeper is reported.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/files.hpp"
#include "platform/fs/temp_dir.hpp"
#include "platform/process/owner.hpp"
#include "platform/process/process.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

// Whether the process runs (a zombie has ended).
bool running(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// What a failed check left, so that it does not outlive the test program.
void end_if_running(pid_t pid) {
    if (running(pid)) ::kill(pid, SIGKILL);
}

// The pids the script wrote into `folder`, one file each.
std::vector<pid_t> pids_in(const fs::path& folder) {
    std::vector<pid_t> pids;
    for (const auto& entry : fs::directory_iterator(folder)) {
        auto text = platform::read_file(entry.path());
        if (text && !text.value().empty()) pids.push_back(static_cast<pid_t>(std::stol(text.value())));
    }
    return pids;
}

// Runs the bash script with the folder for its pid files as $1.
platform::Result<platform::RunResult> run_script(const std::string& script, const fs::path& pids,
                                                 platform::ProcessOwner* owner) {
    platform::Command command("bash");
    command.arg("-c").arg(script).arg("script").arg(pids.string());
    command.owner = owner;
    return platform::run_command(command);
}

struct Leftover {
    const char* label;
    std::string script;  // leaves processes running and ends; writes their pids into $1
    std::size_t ended;
};

TEST(ProcessOwner, EndsWhatItsRunsLeftRunningWhereverItWent) {
    const std::string quiet = " </dev/null >/dev/null 2>&1";
    const Leftover cases[] = {
        {"a session of its own", "setsid sleep 60" + quiet + " & echo $! > \"$1/a\"", 1},
        {"a double fork into a new session", "( setsid sleep 60" + quiet + " & echo $! > \"$1/a\" )", 1},
        {"an emptied environment in a session of its own",
         "( setsid env -i sleep 60" + quiet + " & echo $! > \"$1/a\"; "
         "until [ \"$(cat /proc/$!/comm)\" = sleep ]; do sleep 0.01; done )",
         1},
        {"a cleared environment below one that kept it",
         "setsid bash -c 'env -i sleep 60 & echo $! > \"$1/a\"; echo $$ > \"$1/b\"; wait' script \"$1\"" + quiet +
             " & while [ ! -s \"$1/a\" ] || [ ! -s \"$1/b\" ]; do sleep 0.01; done",
         2},
    };
    for (const Leftover& c : cases) {
        const platform::TempDir pids = test_support::scratch_dir();
        platform::ProcessOwner owner;
        const auto run = run_script(c.script, pids.path(), &owner);
        ASSERT_TRUE(run) << c.label << ": " << run.error().diagnostic();
        const std::vector<pid_t> left = pids_in(pids.path());
        ASSERT_EQ(left.size(), c.ended) << c.label;
        for (pid_t pid : left) EXPECT_TRUE(running(pid)) << c.label << ": the run did not leave it running";

        const platform::EndedProcesses ended = owner.end_all();
        EXPECT_FALSE(ended.error) << c.label << ": " << ended.error->diagnostic();
        EXPECT_EQ(ended.count, c.ended) << c.label;
        for (pid_t pid : left) EXPECT_FALSE(running(pid)) << c.label << ": " << pid << " outlived its owner";
        for (pid_t pid : left) end_if_running(pid);
    }
}

// A storm of processes that goes on forking while it is ended, by the owner
// once the run is over or by the run's time limit while it runs. Every
// process of the storm holds the lock shared through its descriptor 3, so
// the lock is free only once all of them have ended.
TEST(ProcessOwner, EndsAForkStormThatGoesOnWhileItIsEnded) {
    const struct {
        const char* label;
        std::optional<std::chrono::milliseconds> limit;  // the run sleeps on until it
    } cases[] = {{"by its owner", std::nullopt}, {"by the run's time limit", std::chrono::milliseconds(1500)}};
    for (const auto& c : cases) {
        const platform::TempDir pids = test_support::scratch_dir();
        const fs::path lock = pids.path() / "lock";
        ASSERT_TRUE(platform::write_file(lock, ""));
        // It notes when it is well under way.
        const std::string storm =
            "exec 3<\"$1/lock\" >/dev/null 2>&1; flock -s 3; "
            "for i in $(seq 2000); do setsid sleep 60 & [ $i = 100 ] && : > \"$1/going\"; done; sleep 60";
        platform::ProcessOwner owner;
        platform::Command command("bash");
        command.arg("-c")
            .arg("( setsid bash -c '" + storm + "' storm \"$1\" & ); while [ ! -e \"$1/going\" ]; do sleep 0.01; done" +
                 (c.limit ? "; sleep 60" : ""))
            .arg("script")
            .arg(pids.path().string());
        command.owner = &owner;
        command.time_limit = c.limit;
        const auto run = platform::run_command(command);
        if (c.limit) {
            ASSERT_FALSE(run) << c.label;
            EXPECT_EQ(run.error().kind(), platform::ErrorKind::timed_out) << c.label << ": " << run.error().diagnostic();
            EXPECT_EQ(run.error().message(), "stopped with every process it started after its time limit of 1500 ms")
                << c.label;
        } else {
            ASSERT_TRUE(run) << c.label << ": " << run.error().diagnostic();
            const platform::EndedProcesses ended = owner.end_all();
            EXPECT_FALSE(ended.error) << c.label << ": " << ended.error->diagnostic();
            EXPECT_GT(ended.count, 100u) << c.label << ": the storm and the sleepers it had started by then";
        }
        const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << c.label << ": a process of the storm outlived its end";
        ::close(fd);
    }
}

// A run whose child ends its keeper: what the keeper held is out of reach,
// and the run, its time limit and the owner say so rather than report
// success.
TEST(ProcessOwner, SaysSoWhenARunEndedItsKeeper) {
    // Without keepers the child's parent is this test program.
    if (!platform::finds_every_process()) GTEST_SKIP() << "runs start under no keeper here";
    const platform::TempDir pids = test_support::scratch_dir();
    platform::ProcessOwner owner;
    // More than a pipe holds: the kill comes once the run reads the output,
    // after the keeper has said that the child started.
    const std::string then_kill = "head -c 2000000 /dev/zero; kill -9 $PPID";
    const auto run = run_script("( setsid sleep 60 </dev/null >/dev/null 2>&1 & echo $! > \"$1/a\" ); " + then_kill,
                                pids.path(), &owner);
    ASSERT_FALSE(run);
    EXPECT_NE(run.error().message().find("ended from outside"), std::string::npos) << run.error().message();
    const platform::EndedProcesses ended = owner.end_all();
    ASSERT_TRUE(ended.error);
    EXPECT_NE(ended.error->message().find("ended from outside"), std::string::npos) << ended.error->message();

    // The child itself goes on, holding the run's streams, until the limit.
    platform::Command limited("bash");
    limited.arg("-c").arg("echo $$ > \"$1/b\"; " + then_kill + "; exec sleep 60").arg("script").arg(pids.path().string());
    limited.owner = &owner;
    limited.time_limit = std::chrono::milliseconds(1000);
    const auto stopped = platform::run_command(limited);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind(), platform::ErrorKind::other);
    EXPECT_EQ(stopped.error().message(), "after its time limit of 1000 ms, some process it started could not be ended");
    for (pid_t pid : pids_in(pids.path())) end_if_running(pid);
}

// Runs one after another: each gets its own status and streams, and what one
// of them left is ended with the owner, once.
TEST(ProcessOwner, RunsOneAfterAnotherKeepTheirOwnResults) {
    const platform::TempDir pids = test_support::scratch_dir();
    platform::ProcessOwner owner;
    const struct {
        const char* script;
        std::string out;
        std::uint32_t code;
    } runs[] = {{"echo one; exit 3", "one\n", 3},
                {"setsid sleep 60 </dev/null >/dev/null 2>&1 & echo $! > \"$1/a\"; echo two", "two\n", 0},
                {"echo three >&2; exit 5", "", 5},
                {"echo four", "four\n", 0}};
    for (const auto& r : runs) {
        const auto run = run_script(r.script, pids.path(), &owner);
        ASSERT_TRUE(run) << r.script << ": " << run.error().diagnostic();
        EXPECT_EQ(run.value().stdout_bytes, r.out) << r.script;
        EXPECT_EQ(run.value().status.code, r.code) << r.script;
    }
    const std::vector<pid_t> left = pids_in(pids.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(running(left[0]));
    const platform::EndedProcesses ended = owner.end_all();
    EXPECT_FALSE(ended.error);
    EXPECT_EQ(ended.count, 1u);
    EXPECT_FALSE(running(left[0]));
    end_if_running(left[0]);
}

// The keeper of each run, as the run's child names its parent.
pid_t keeper_of_run(const std::string& script, const fs::path& pids, platform::ProcessOwner& owner) {
    const auto run = run_script(script + "; echo $PPID", pids, &owner);
    if (!run) {
        ADD_FAILURE() << script << ": " << run.error().diagnostic();
        return -1;
    }
    return static_cast<pid_t>(std::stol(run.value().stdout_bytes.whole().value()));
}

// A keeper whose run left nothing serves the next run; one that holds what
// its run left does not, and one ended from outside while it waited is
// replaced rather than failing the next run.
TEST(ProcessOwner, AKeeperServesAnotherRunOnlyWhenItsOwnLeftNothing) {
    const platform::TempDir pids = test_support::scratch_dir();
    platform::ProcessOwner owner;
    const pid_t first = keeper_of_run("true", pids.path(), owner);
    EXPECT_EQ(keeper_of_run("true", pids.path(), owner), first);

    // Gone once reaped: a zombie leader may still have threads (a sanitizer's)
    // that hold its descriptors.
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    const fs::path entry = "/proc/" + std::to_string(first);
    for (int i = 0; i < 3000 && fs::exists(entry); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(fs::exists(entry));
    const pid_t holding = keeper_of_run("setsid sleep 60 </dev/null >/dev/null 2>&1 & echo $! > \"$1/a\"",
                                        pids.path(), owner);
    EXPECT_NE(holding, first);
    EXPECT_NE(keeper_of_run("true", pids.path(), owner), holding);

    const std::vector<pid_t> left = pids_in(pids.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(owner.end_all().count, 1u);
    EXPECT_FALSE(running(left[0]));
    end_if_running(left[0]);
}

// A program its keeper cannot start fails its run with the system's word
// for it and the program's name, input or none, and the owner's next run
// starts as usual.
TEST(ProcessOwner, AProgramThatCannotStartFailsItsRunOnly) {
    const platform::TempDir folder = test_support::scratch_dir();
    const fs::path no_right = folder.path() / "no-right";
    const fs::path no_format = folder.path() / "no-format";
    ASSERT_TRUE(platform::write_file(no_right, "#!/bin/sh\n").ok());
    ASSERT_TRUE(platform::write_file(no_format, "not a program\n").ok());
    fs::permissions(no_format, fs::perms::owner_all);
    const struct {
        fs::path program;
        int code;
    } cases[] = {{no_right, EACCES}, {no_format, ENOEXEC}};
    platform::ProcessOwner owner;
    for (const auto& c : cases) {
        for (const bool with_input : {false, true}) {
            platform::Command command(c.program);
            command.owner = &owner;
            if (with_input) command.input = std::string(1 << 20, 'x');
            const auto run = platform::run_command(command);
            ASSERT_FALSE(run) << c.program;
            EXPECT_EQ(run.error().os_code(), c.code) << run.error().diagnostic();
            EXPECT_NE(run.error().diagnostic().find(c.program.string()), std::string::npos)
                << run.error().diagnostic();
        }
    }
    const auto run = run_script("echo after", folder.path(), &owner);
    ASSERT_TRUE(run) << run.error().diagnostic();
    EXPECT_EQ(run.value().stdout_bytes, "after\n");
    EXPECT_EQ(owner.end_all().count, 0u);
}

TEST(ProcessOwner, EndsOnlyItsOwnRunsProcesses) {
    const platform::TempDir pids = test_support::scratch_dir();
    fs::create_directories(pids.path() / "first");
    fs::create_directories(pids.path() / "second");
    const std::string script = "setsid sleep 60 </dev/null >/dev/null 2>&1 & echo $! > \"$1/a\"";
    platform::ProcessOwner first;
    auto second = std::make_unique<platform::ProcessOwner>();
    ASSERT_TRUE(run_script(script, pids.path() / "first", &first));
    ASSERT_TRUE(run_script(script, pids.path() / "second", second.get()));
    const pid_t mine = pids_in(pids.path() / "first").at(0);
    const pid_t theirs = pids_in(pids.path() / "second").at(0);

    EXPECT_EQ(first.end_all().count, 1u);
    EXPECT_FALSE(running(mine));
    EXPECT_TRUE(running(theirs));
    second.reset();  // an owner that goes ends what it had
    EXPECT_FALSE(running(theirs));
    end_if_running(mine);
    end_if_running(theirs);
}

TEST(ProcessOwner, ARunEndedByItsTimeLimitEndsWhatLeftItsGroupToo) {
    const platform::TempDir pids = test_support::scratch_dir();
    platform::ProcessOwner owner;
    // The setsid'd sleep leaves the child's process group.
    platform::Command command("bash");
    command.arg("-c")
        .arg("setsid sleep 60 </dev/null >/dev/null 2>&1 & echo $! > \"$1/a\"; sleep 60")
        .arg("script")
        .arg(pids.path().string());
    command.owner = &owner;
    // Long enough for bash to have started the sleep, however loaded the machine.
    command.time_limit = std::chrono::seconds(3);
    const auto run = platform::run_command(command);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().kind(), platform::ErrorKind::timed_out);
    EXPECT_NE(run.error().message().find("stopped with every process it started"), std::string::npos)
        << run.error().message();
    const std::vector<pid_t> left = pids_in(pids.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_FALSE(running(left[0])) << "it outlived the run that was stopped";
    end_if_running(left[0]);
}

}  // namespace
