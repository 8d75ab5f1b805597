// GOLDEN_UPDATE=review in a real terminal: the suite runs under tmux, and the
// test reads the screen and types the answers, each once its prompt is shown.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fs/files.hpp"
#include "suite_fixture.hpp"
#include "support/case_name.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace suite_fixture;
using test_support::content;

std::string shell_quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A tmux server of the test's own, on a socket in its scratch folder, with
// one window that runs a script; ended with the test.
class Terminal {
public:
    Terminal(const fs::path& folder, const std::string& script) : socket_(folder / "tmux.sock") {
        const fs::path file = folder / "session.sh";
        EXPECT_TRUE(platform::write_file(file, script).ok());
        started_ =
            tmux({"new-session", "-d", "-x", "200", "-y", "50", "bash " + shell_quoted(file.string())}).first == 0;
    }
    ~Terminal() { (void)tmux({"kill-server"}); }

    bool started() const { return started_; }

    // The whole screen and its history, wrapped lines joined.
    std::string screen() { return tmux({"capture-pane", "-p", "-J", "-S", "-"}).second; }

    // Waits until the screen shows `text` (a minute at most, for a loaded
    // machine); whether it did.
    bool wait_for(const std::string& text) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (screen().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // Keys by their tmux names ("C-c").
    void keys(const std::string& names) { (void)tmux({"send-keys", names}); }

    void type(const std::string& line) {
        (void)tmux({"send-keys", "-l", line});
        (void)tmux({"send-keys", "Enter"});
    }

private:
    std::pair<int, std::string> tmux(std::vector<std::string> args) {
        platform::Command command("tmux");
        command.arg("-f").arg("/dev/null").arg("-S").arg(socket_.string());
        for (auto& a : args) command.arg(std::move(a));
        const auto result = platform::run_command(command);
        if (!result) return {-1, result.error().diagnostic()};
        return {platform::run_exit_code(result.value()), result.value().stdout_bytes.text()};
    }

    fs::path socket_;
    bool started_ = false;
};

// The suite as the prepared run starts it, then its status; the window
// stays, with the status on it, until the test ends the server. An
// interrupt ends the suite, not the script.
std::string session_script(const PreparedRun& prepared) {
    std::string script = "trap 'true' INT\ncd " + shell_quoted(prepared.scratch.path().string()) + "\n";
    for (const auto& [name, value] : prepared.command.env_overrides)
        script += "export " + name + "=" + shell_quoted(platform::path_to_utf8(fs::path(value))) + "\n";
    script += shell_quoted(prepared.command.program.string());
    for (const auto& a : prepared.command.args) script += " " + shell_quoted(a);
    return script + "\necho \"review ended with status $?\"\nread -r _\n";
}

struct Answer {
    std::string file;  // the prompt that asks about it
    std::string typed;
};

struct ReviewCase {
    const char* name;
    std::vector<Answer> answers;
    std::string list_after, setup_after, stop_all_after;
    std::vector<std::string> lines;  // on the screen at the end
};

class GoldenReview : public testing::TestWithParam<ReviewCase> {};

TEST_P(GoldenReview, WritesWhatIsAcceptedAndKeepsTheRest) {
    const ReviewCase& c = GetParam();
    const PreparedRun prepared =
        prepare_run({.golden = {{"list_empty.stdout", "old listing\n"},
                                {"setup.exitcode", "7\n"},
                                {"stop_all.exitcode", "5\n"}},
                     .args = {"--exact", "golden_list_empty", "golden_setup", "golden_stop_all"},
                     .env = {{"GOLDEN_UPDATE", "review"}}});
    Terminal terminal(prepared.scratch.path(), session_script(prepared));
    ASSERT_TRUE(terminal.started());

    for (const Answer& answer : c.answers) {
        const std::string prompt =
            "accept the change of tests/golden/drel/" + answer.file + "? [y]es, [n]o, [a]ll the rest, [q]uit:";
        ASSERT_TRUE(terminal.wait_for(prompt)) << terminal.screen();
        terminal.type(answer.typed);
    }
    ASSERT_TRUE(terminal.wait_for("review ended with status 0")) << terminal.screen();
    const std::string screen = terminal.screen();
    // Each change was shown with its diff before its prompt.
    EXPECT_NE(screen.find("change of tests/golden/drel/list_empty.stdout (from golden_list_empty):\n"
                          "diff (-expected +actual):\n@@ -1,1 +1,1 @@\n-old listing\n+no listeners\n"),
              std::string::npos)
        << screen;
    for (const std::string& line : c.lines)
        EXPECT_NE(screen.find("\n" + line + "\n"), std::string::npos) << line << "\n" << screen;
    EXPECT_EQ(content(golden_folder / "list_empty.stdout"), c.list_after);
    EXPECT_EQ(content(golden_folder / "setup.exitcode"), c.setup_after);
    EXPECT_EQ(content(golden_folder / "stop_all.exitcode"), c.stop_all_after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GoldenReview,
    testing::Values(
        ReviewCase{"accept reject quit",
                   {{"list_empty.stdout", "y"}, {"setup.exitcode", "n"}, {"stop_all.exitcode", "q"}},
                   "no listeners\n",
                   "7\n",
                   "5\n",
                   {"updated tests/golden/drel/list_empty.stdout", "kept tests/golden/drel/setup.exitcode",
                    "kept tests/golden/drel/stop_all.exitcode (not reviewed)"}},
        // An answer it does not know is asked again.
        ReviewCase{"reject then accept all the rest",
                   {{"list_empty.stdout", "maybe"}, {"list_empty.stdout", "n"}, {"setup.exitcode", "a"}},
                   "old listing\n",
                   "0\n",
                   "0\n",
                   {"kept tests/golden/drel/list_empty.stdout", "updated tests/golden/drel/setup.exitcode",
                    "updated tests/golden/drel/stop_all.exitcode"}}),
    test_support::CaseName());


// Interrupted while its tests run, a review asks nothing and writes nothing.
TEST(GoldenReviewInterrupted, AsksNothingAndKeepsTheChanges) {
    const PreparedRun prepared = prepare_run({.rules = "list\tsleep=60000\n",
                                              .golden = {{"setup.exitcode", "7\n"}},
                                              .args = {"--exact", "golden_list_empty", "golden_setup"},
                                              .env = {{"GOLDEN_UPDATE", "review"}}});
    Terminal terminal(prepared.scratch.path(), session_script(prepared));
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.wait_for("test golden_setup ... ok")) << terminal.screen();
    terminal.keys("C-c");
    ASSERT_TRUE(terminal.wait_for("review ended with status")) << terminal.screen();
    const std::string screen = terminal.screen();
    EXPECT_NE(screen.find("\nkept tests/golden/drel/setup.exitcode (not reviewed: the run was interrupted)\n"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("accept the change"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("review ended with status 0"), std::string::npos) << screen;
    EXPECT_EQ(content(golden_folder / "setup.exitcode"), "7\n");
}

}  // namespace
