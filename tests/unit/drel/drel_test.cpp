// The reference drel, run as a child process in a temporary home of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <system_error>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/temp_dir.hpp"
#include "platform/process/process.hpp"
#include "platform/text/text.hpp"
#include "support/case_name.hpp"
#include "support/scratch.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path drel_path{DREL_PATH};

// Messages reach drel's standard input through bash, started by name. Under
// Wine no bash.exe is on the search path, so those cases skip there.
#ifdef _WIN32
constexpr bool bash_pipes_work = false;
#else
constexpr bool bash_pipes_work = true;
#endif

constexpr const char* hint = "No online listeners. Pass --all to include offline.";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + platform::path_to_utf8(path));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + platform::path_to_utf8(path));
}

// Every entry under root, as sorted relative paths with forward slashes.
std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string rel = platform::path_to_utf8(entry.path().lexically_relative(root));
        std::replace(rel.begin(), rel.end(), '\\', '/');
        out.push_back(std::move(rel));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<fs::path> files_with_extension(const fs::path& dir, const std::string& ext) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ext) out.push_back(entry.path());
    }
    return out;
}

platform::RunResult must_run(const platform::Command& command) {
    auto result = platform::run_command(command);
    if (!result) throw std::runtime_error("run failed: " + result.error().diagnostic());
    return std::move(result).value();
}

// A temporary folder holding the user's home; anything drel writes outside
// the home but inside this folder shows up in tree(root()).
class Sandbox {
public:
    Sandbox() { fs::create_directories(home()); }

    const fs::path& root() const { return tmp_.path(); }
    fs::path home() const { return root() / "home"; }
    fs::path vusk() const { return home() / ".vusk"; }
    fs::path perch(const std::string& id) const { return vusk() / "qorm" / id; }

    platform::RunResult run(const std::vector<std::string>& args) const {
        platform::Command command(drel_path);
        for (const auto& a : args) command.arg(a);
        return must_run(with_env(command));
    }

    // drel deliver with `message` on its standard input; `shell_prefix` runs
    // in the same bash first.
    platform::RunResult deliver(const std::string& target, const std::string& sender,
                                const std::string& message, const std::string& shell_prefix = "") const {
        const fs::path file = root() / ("message-" + target + "-" + std::to_string(next_file_++));
        write_file(file, message);
        platform::Command command("bash");
        command.arg("-c").arg(shell_prefix + R"("$0" deliver "$1" "$2" < "$3")");
        command.arg(platform::path_to_utf8(drel_path)).arg(target).arg(sender);
        command.arg(platform::path_to_utf8(file));
        return must_run(with_env(command));
    }

    platform::Command& with_env(platform::Command& command) const {
        return command.env("HOME", home()).env("USERPROFILE", home()).env("VUSK_HOME", vusk());
    }

private:
    platform::TempDir tmp_ = test_support::scratch_dir();
    mutable std::atomic<int> next_file_{0};
};

int code(const platform::RunResult& r) { return platform::run_exit_code(r); }

// ---------------------------------------------------------------------------
// Ids

struct IdCase {
    const char* name;
    std::vector<std::string> args;
};

class BadId : public ::testing::TestWithParam<IdCase> {};

TEST_P(BadId, IsRejectedBeforeAnythingIsWritten) {
    Sandbox box;
    std::vector<std::string> args = GetParam().args;
    // "@abs" stands for an absolute path that points into the sandbox.
    for (auto& a : args) {
        if (a == "@abs") a = platform::path_to_utf8(box.root() / "outside");
    }
    const auto r = box.run(args);
    EXPECT_EQ(code(r), 2);
    EXPECT_NE(r.stderr_bytes.text().find("invalid id"), std::string::npos) << r.stderr_bytes.text();
    EXPECT_EQ(tree(box.root()), std::vector<std::string>{"home"});
}

INSTANTIATE_TEST_SUITE_P(
    Ids, BadId,
    ::testing::Values(
        IdCase{"parent", {"setup", "../x"}}, IdCase{"dotdot", {"setup", ".."}},
        IdCase{"dot", {"setup", "."}}, IdCase{"slash", {"setup", "a/b"}},
        IdCase{"backslash", {"setup", "a\\b"}}, IdCase{"absolute", {"setup", "@abs"}},
        IdCase{"empty", {"setup", ""}}, IdCase{"too_long", {"setup", std::string(65, 'a')}},
        IdCase{"space", {"setup", "a b"}}, IdCase{"non_ascii", {"setup", "caf\xC3\xA9"}},
        IdCase{"fullwidth_letter", {"setup", "\xEF\xBD\x81"}},
        IdCase{"leading_dash", {"setup", "-x"}}, IdCase{"device_nul", {"setup", "nul"}},
        IdCase{"device_com1", {"setup", "COM1"}}, IdCase{"device_con", {"setup", "Con"}},
        IdCase{"deliver_target", {"deliver", "../x", "sender"}},
        IdCase{"deliver_sender", {"deliver", "recvr", "../x"}},
        IdCase{"stop", {"stop", "../x"}}, IdCase{"stop_absolute", {"stop", "@abs"}}),
    test_support::CaseName());

TEST(DrelIds, BoundaryIdsAreAccepted) {
    Sandbox box;
    for (const std::string& id : {std::string(64, 'z'), std::string("A-b_9"), std::string("0"),
                                 std::string("com10"), std::string("nulx"), std::string("console")}) {
        const auto r = box.run({"setup", id});
        EXPECT_EQ(code(r), 0) << id << ": " << r.stderr_bytes.text();
        EXPECT_NE(r.stderr_bytes.text().find("READY:" + id), std::string::npos) << r.stderr_bytes.text();
        EXPECT_TRUE(fs::exists(box.perch(id) / "ready")) << id;
    }
}

// ---------------------------------------------------------------------------
// setup, deliver

TEST(DrelSetup, MakesPerchWithReadyMarkerInsideVuskHome) {
    Sandbox box;
    const auto r = box.run({"setup", "testid"});
    EXPECT_EQ(code(r), 0);
    EXPECT_NE(r.stderr_bytes.text().find("READY:testid"), std::string::npos) << r.stderr_bytes.text();
    EXPECT_EQ(r.stdout_bytes, "");
    EXPECT_TRUE(fs::exists(box.perch("testid") / "ready"));
    // Nothing is written beside .vusk.
    for (const auto& entry : tree(box.root())) {
        EXPECT_TRUE(entry == "home" || entry.starts_with("home/.vusk")) << entry;
    }
}

TEST(DrelDeliver, NeverSetUpTargetIsNoPerchAndCreatesNothing) {
    Sandbox box;
    ASSERT_EQ(code(box.run({"setup", "other"})), 0);
    const auto before = tree(box.root());
    const auto r = box.run({"deliver", "nosuchid", "fromid"});
    EXPECT_EQ(code(r), 3);
    EXPECT_NE(r.stderr_bytes.text().find("NO_PERCH:nosuchid"), std::string::npos) << r.stderr_bytes.text();
    EXPECT_EQ(r.stderr_bytes.text().find("SENT:"), std::string::npos) << r.stderr_bytes.text();
    EXPECT_EQ(tree(box.root()), before);
}

TEST(DrelDeliver, StoppedPerchStillReceives) {
    Sandbox box;
    ASSERT_EQ(code(box.run({"setup", "recvr"})), 0);
    ASSERT_EQ(code(box.run({"stop", "recvr"})), 0);
    const auto r = box.run({"deliver", "recvr", "senderid"});  // empty standard input
    EXPECT_EQ(code(r), 0) << r.stderr_bytes.text();
    EXPECT_NE(r.stderr_bytes.text().find("SENT:recvr"), std::string::npos) << r.stderr_bytes.text();
    EXPECT_EQ(files_with_extension(box.perch("recvr") / "inbox", ".msg").size(), 1U);
}

struct MessageCase {
    const char* name;
    std::string body;
};

class DeliverMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(DeliverMessage, IsStoredWholeWithItsSender) {
    if (!bash_pipes_work) GTEST_SKIP() << "needs bash for standard input";
    Sandbox box;
    ASSERT_EQ(code(box.run({"setup", "recvr"})), 0);
    const auto r = box.deliver("recvr", "senderid", GetParam().body);
    EXPECT_EQ(code(r), 0) << r.stderr_bytes.text();
    EXPECT_NE(r.stderr_bytes.text().find("SENT:recvr"), std::string::npos) << r.stderr_bytes.text();

    const fs::path inbox = box.perch("recvr") / "inbox";
    const auto messages = files_with_extension(inbox, ".msg");
    ASSERT_EQ(messages.size(), 1U) << ::testing::PrintToString(tree(inbox));
    EXPECT_TRUE(read_file(messages[0]) == "from: senderid\n\n" + GetParam().body);
    EXPECT_TRUE(files_with_extension(inbox, ".part").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Messages, DeliverMessage,
    ::testing::Values(MessageCase{"empty", ""}, MessageCase{"line", "hello world\n"},
                      MessageCase{"binary", std::string("a\r\nb\0c\xFF\n", 8)},
                      MessageCase{"several_megabytes", std::string(3 << 20, 'm') + "end"}),
    test_support::CaseName());

TEST(DrelDeliver, DeliveryCutOffWhileWritingLeavesNoMessage) {
    if (!bash_pipes_work) GTEST_SKIP() << "needs bash for standard input";
    Sandbox box;
    ASSERT_EQ(code(box.run({"setup", "recvr"})), 0);
    // A file size limit of 4 KiB kills drel part way through writing 1 MiB.
    const auto r = box.deliver("recvr", "senderid", std::string(1 << 20, 'x'), "ulimit -f 4; ");
    EXPECT_NE(code(r), 0);
    EXPECT_EQ(r.stderr_bytes.text().find("SENT:"), std::string::npos) << r.stderr_bytes.text();
    EXPECT_EQ(files_with_extension(box.perch("recvr") / "inbox", ".msg"), std::vector<fs::path>{});
    EXPECT_EQ(box.run({"list"}).stdout_bytes, "recvr\tonline\t0\n");
}

TEST(DrelDeliver, ConcurrentDeliveriesAreDistinctAndNeverSeenHalfWritten) {
    if (!bash_pipes_work) GTEST_SKIP() << "needs bash for standard input";
    Sandbox box;
    ASSERT_EQ(code(box.run({"setup", "recvr"})), 0);
    const fs::path inbox = box.perch("recvr") / "inbox";

    constexpr int senders = 6;
    std::set<std::string> expected;
    for (int i = 0; i < senders; ++i) {
        expected.insert("from: s" + std::to_string(i) + "\n\n" +
                        std::string(1 << 20, static_cast<char>('a' + i)));
    }

    // A reader polls the inbox while the deliveries run; every message file it
    // ever sees must already be complete.
    std::atomic<bool> done{false};
    std::vector<std::string> torn;
    std::thread reader([&] {
        std::set<fs::path> whole;  // a file once seen whole is not read again
        while (!done) {
            for (const auto& path : files_with_extension(inbox, ".msg")) {
                if (whole.contains(path)) continue;
                if (expected.contains(read_file(path))) {
                    whole.insert(path);
                } else {
                    torn.push_back(platform::path_to_utf8(path));
                }
            }
            std::this_thread::yield();
        }
    });

    std::vector<int> codes(senders, -1);
    {
        std::vector<std::jthread> writers;
        for (int i = 0; i < senders; ++i) {
            writers.emplace_back([&, i] {
                const std::string body(1 << 20, static_cast<char>('a' + i));
                codes[static_cast<std::size_t>(i)] = code(box.deliver("recvr", "s" + std::to_string(i), body));
            });
        }
    }
    done = true;
    reader.join();

    EXPECT_EQ(codes, std::vector<int>(senders, 0));
    EXPECT_EQ(torn, std::vector<std::string>{});
    std::set<std::string> stored;
    for (const auto& path : files_with_extension(inbox, ".msg")) stored.insert(read_file(path));
    EXPECT_EQ(files_with_extension(inbox, ".msg").size(), static_cast<std::size_t>(senders));
    EXPECT_TRUE(stored == expected);
}

// ---------------------------------------------------------------------------
// stop, list

TEST(DrelStop, UnknownIdSaysStoppedAndCreatesNothing) {
    Sandbox box;
    const auto r = box.run({"stop", "nosuchid"});
    EXPECT_EQ(code(r), 0);
    EXPECT_NE(r.stderr_bytes.text().find("STOPPED:nosuchid"), std::string::npos) << r.stderr_bytes.text();
    EXPECT_EQ(tree(box.root()), std::vector<std::string>{"home"});
}

TEST(DrelStop, TakesPerchOfflineAndKeepsItsInbox) {
    Sandbox box;
    ASSERT_EQ(code(box.run({"setup", "recvr"})), 0);
    ASSERT_EQ(code(box.run({"deliver", "recvr", "senderid"})), 0);
    const auto r = box.run({"stop", "recvr"});
    EXPECT_EQ(code(r), 0);
    EXPECT_NE(r.stderr_bytes.text().find("STOPPED:recvr"), std::string::npos) << r.stderr_bytes.text();
    EXPECT_FALSE(fs::exists(box.perch("recvr") / "ready"));
    EXPECT_EQ(box.run({"list", "--all"}).stdout_bytes, "recvr\toffline\t1\n");
}

TEST(DrelStop, AllStopsEveryPerch) {
    Sandbox box;
    for (const char* id : {"b", "a", "c"}) ASSERT_EQ(code(box.run({"setup", id})), 0);
    ASSERT_EQ(code(box.run({"stop", "b"})), 0);

    const auto r = box.run({"stop", "--all"});
    EXPECT_EQ(code(r), 0);
    for (const char* id : {"a", "b", "c"}) {
        EXPECT_NE(r.stderr_bytes.text().find(std::string("STOPPED:") + id), std::string::npos) << r.stderr_bytes.text();
        EXPECT_FALSE(fs::exists(box.perch(id) / "ready")) << id;
    }
    const auto list = box.run({"list"});
    EXPECT_EQ(list.stdout_bytes, "");
    EXPECT_NE(list.stderr_bytes.text().find(hint), std::string::npos) << list.stderr_bytes.text();
}

TEST(DrelStop, AllInFreshHomeSucceedsAndCreatesNothing) {
    Sandbox box;
    const auto r = box.run({"stop", "--all"});
    EXPECT_EQ(code(r), 0);
    EXPECT_EQ(tree(box.root()), std::vector<std::string>{"home"});
}

TEST(DrelList, FreshHomePrintsNothingAndTheHint) {
    Sandbox box;
    const auto r = box.run({"list"});
    EXPECT_EQ(code(r), 0);
    EXPECT_EQ(r.stdout_bytes, "");
    EXPECT_NE(r.stderr_bytes.text().find(hint), std::string::npos) << r.stderr_bytes.text();
    EXPECT_EQ(tree(box.root()), std::vector<std::string>{"home"});
}

TEST(DrelList, ShowsOnlineListenersSortedWithPendingCounts) {
    Sandbox box;
    for (const char* id : {"zed", "Alpha", "mid"}) ASSERT_EQ(code(box.run({"setup", id})), 0);
    ASSERT_EQ(code(box.run({"deliver", "mid", "x"})), 0);
    ASSERT_EQ(code(box.run({"deliver", "mid", "y"})), 0);
    ASSERT_EQ(code(box.run({"stop", "zed"})), 0);
    // Something drel did not make is not a listener.
    fs::create_directories(box.vusk() / "qorm" / "not an id");

    const auto online = box.run({"list"});
    EXPECT_EQ(code(online), 0);
    EXPECT_EQ(online.stdout_bytes, "Alpha\tonline\t0\nmid\tonline\t2\n");
    EXPECT_EQ(online.stderr_bytes.text().find(hint), std::string::npos) << online.stderr_bytes.text();

    const auto all = box.run({"list", "--all"});
    EXPECT_EQ(code(all), 0);
    EXPECT_EQ(all.stdout_bytes, "Alpha\tonline\t0\nmid\tonline\t2\nzed\toffline\t0\n");
}

// ---------------------------------------------------------------------------
// session-resume, cleanup-session

TEST(DrelSession, NothingToDoIsQuietSuccessAndCreatesNothing) {
    for (const char* command : {"session-resume", "cleanup-session"}) {
        Sandbox box;
        const auto r = box.run({command});
        EXPECT_EQ(code(r), 0) << command;
        EXPECT_EQ(r.stdout_bytes, "") << command;
        EXPECT_EQ(r.stderr_bytes, "") << command;
        EXPECT_EQ(tree(box.root()), std::vector<std::string>{"home"}) << command;
    }
}

TEST(DrelSession, CleanupSuspendsAndResumeRestoresButNotExplicitlyStopped) {
    Sandbox box;
    for (const char* id : {"kept", "gone"}) ASSERT_EQ(code(box.run({"setup", id})), 0);
    ASSERT_EQ(code(box.run({"stop", "gone"})), 0);

    const auto cleanup = box.run({"cleanup-session"});
    EXPECT_EQ(code(cleanup), 0);
    EXPECT_NE(cleanup.stderr_bytes.text().find("STOPPED:kept"), std::string::npos) << cleanup.stderr_bytes.text();
    EXPECT_EQ(box.run({"list"}).stdout_bytes, "");

    const auto resume = box.run({"session-resume"});
    EXPECT_EQ(code(resume), 0);
    EXPECT_NE(resume.stderr_bytes.text().find("READY:kept"), std::string::npos) << resume.stderr_bytes.text();
    EXPECT_EQ(resume.stderr_bytes.text().find("gone"), std::string::npos) << resume.stderr_bytes.text();
    EXPECT_EQ(box.run({"list"}).stdout_bytes, "kept\tonline\t0\n");

    // A second resume has nothing left to do.
    const auto again = box.run({"session-resume"});
    EXPECT_EQ(code(again), 0);
    EXPECT_EQ(again.stderr_bytes, "");
}

TEST(DrelSession, CleanupRemovesOnlyStalePartFiles) {
    Sandbox box;
    ASSERT_EQ(code(box.run({"setup", "recvr"})), 0);
    ASSERT_EQ(code(box.run({"deliver", "recvr", "senderid"})), 0);
    const fs::path inbox = box.perch("recvr") / "inbox";
    write_file(inbox / "old.part", "half a mess");
    write_file(inbox / "young.part", "being writ");
    fs::last_write_time(inbox / "old.part", fs::file_time_type::clock::now() - std::chrono::hours(2));

    EXPECT_EQ(code(box.run({"cleanup-session"})), 0);
    EXPECT_FALSE(fs::exists(inbox / "old.part"));
    EXPECT_TRUE(fs::exists(inbox / "young.part"));
    EXPECT_EQ(files_with_extension(inbox, ".msg").size(), 1U);
}

// Part files come and go while cleanup-session looks at them, as concurrent
// deliveries make and rename them: one that disappears between the listing
// and the look at its time is not stale, and never makes the cleanup fail.
// Bounded: 30 cleanups against a steady churn, fewer where starting a
// process is slow (Wine), so that the test never runs past about 10 s.
TEST(DrelSession, CleanupWhilePartFilesComeAndGo) {
    Sandbox box;
    ASSERT_EQ(code(box.run({"setup", "recvr"})), 0);
    const fs::path inbox = box.perch("recvr") / "inbox";

    std::atomic<bool> done{false};
    std::vector<std::jthread> churners;
    for (int t = 0; t < 2; ++t) {
        churners.emplace_back([&, t] {
            for (int i = 0; !done; ++i) {
                const fs::path part = inbox / ("churn-" + std::to_string(t) + "-" + std::to_string(i % 8) + ".part");
                std::error_code ignored;
                { std::ofstream(part) << "x"; }
                fs::rename(part, inbox / ("churn-" + std::to_string(t) + ".msg"), ignored);
            }
        });
    }
    std::vector<std::string> failures;
    const auto stop_after = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int run = 0; run < 30 && std::chrono::steady_clock::now() < stop_after; ++run) {
        const auto r = box.run({"cleanup-session"});
        if (code(r) != 0) failures.push_back(std::to_string(code(r)) + ": " + r.stderr_bytes.text());
    }
    done = true;
    churners.clear();
    EXPECT_EQ(failures, std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// Command line

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* names;  // text standard error must also hold
};

class UsageError : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageError, NamesTheProblemShowsUsageAndWritesNothing) {
    Sandbox box;
    const auto r = box.run(GetParam().args);
    EXPECT_EQ(code(r), 2);
    EXPECT_EQ(r.stdout_bytes, "");
    EXPECT_NE(r.stderr_bytes.text().find(GetParam().names), std::string::npos) << r.stderr_bytes.text();
    EXPECT_NE(r.stderr_bytes.text().find("Usage:"), std::string::npos) << r.stderr_bytes.text();
    EXPECT_EQ(tree(box.root()), std::vector<std::string>{"home"});
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, UsageError,
    ::testing::Values(UsageCase{"unknown", {"foobar"}, "unknown command 'foobar'"},
                      UsageCase{"none", {}, "no command"},
                      UsageCase{"setup_missing_id", {"setup"}, "setup:"},
                      UsageCase{"setup_extra", {"setup", "a", "b"}, "setup:"},
                      UsageCase{"deliver_missing_sender", {"deliver", "recvr"}, "deliver:"},
                      UsageCase{"stop_missing", {"stop"}, "stop:"},
                      UsageCase{"list_stray", {"list", "x"}, "list:"},
                      UsageCase{"resume_stray", {"session-resume", "x"}, "session-resume:"}),
    test_support::CaseName());

TEST(DrelCommandLine, HelpGoesToStandardOutput) {
    for (const char* flag : {"--help", "-h", "help"}) {
        Sandbox box;
        const auto r = box.run({flag});
        EXPECT_EQ(code(r), 0) << flag;
        EXPECT_NE(r.stdout_bytes.text().find("Usage:"), std::string::npos) << flag;
        EXPECT_EQ(r.stderr_bytes, "") << flag;
    }
}

// ---------------------------------------------------------------------------
// Home folder

TEST(DrelHome, VuskHomeWinsOverHome) {
    Sandbox box;
    platform::Command command(drel_path);
    command.arg("setup").arg("x");
    command.env("HOME", box.home()).env("VUSK_HOME", box.root() / "state");
    EXPECT_EQ(code(must_run(command)), 0);
    EXPECT_TRUE(fs::exists(box.root() / "state" / "qorm" / "x" / "ready"));
    EXPECT_FALSE(fs::exists(box.vusk()));
}

TEST(DrelHome, EmptyVuskHomeFallsBackToHomeDotVusk) {
    Sandbox box;
    platform::Command command(drel_path);
    command.arg("setup").arg("x");
    command.env("HOME", box.home()).env_text("VUSK_HOME", "");
    const auto r = must_run(command);
    EXPECT_EQ(code(r), 0) << r.stderr_bytes.text();
    EXPECT_TRUE(fs::exists(box.home() / ".vusk" / "qorm" / "x" / "ready"));
}

TEST(DrelHome, NeitherSetIsAClearFailure) {
    Sandbox box;
    platform::Command command(drel_path);
    command.arg("setup").arg("x");
    command.env_text("HOME", "").env_text("VUSK_HOME", "");
    const auto r = must_run(command);
    EXPECT_EQ(code(r), 1);
    EXPECT_NE(r.stderr_bytes.text().find("no home folder"), std::string::npos) << r.stderr_bytes.text();
    EXPECT_EQ(r.stderr_bytes.text().find("READY:"), std::string::npos) << r.stderr_bytes.text();
}

}  // namespace
