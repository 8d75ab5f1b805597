#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "golden/golden_store.hpp"
#include "golden/package.hpp"
#include "golden/sandbox.hpp"
#include "golden/commands.hpp"
#include "golden/quoting.hpp"
#include "golden/run_in_test.hpp"
#include "golden/tool_path.hpp"
#include "harness/run/test_context.hpp"
#include "platform/fs/files.hpp"
#include "support/env_scope.hpp"
#include "support/failure_of.hpp"
#include "support/text.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::failure_of;
using test_support::fffd;
using test_support::not_unicode;
using test_support::ScopedEnv;

TEST(ToolPath, DefaultIsUnderThePackageBuildFolder) {
    EXPECT_EQ(golden::default_tool_path(), golden::package_root() / "target" / "debug" / "drel.exe");
}

TEST(ToolPath, ResolvedFromDrelBinaryWhenItIsValidText) {
    using platform::native_from_utf8;
    const struct {
        const char* label;
        std::optional<platform::NativeString> variable;
        fs::path expected;
    } cases[] = {
        {"absent", std::nullopt, golden::default_tool_path()},
        {"empty", native_from_utf8(""), fs::path()},
        {"backslashes kept", native_from_utf8("C:\\tools\\drel.exe"), platform::path_from_utf8("C:\\tools\\drel.exe")},
        {"relative, untouched", native_from_utf8(" ./drel "), platform::path_from_utf8(" ./drel ")},
        {"not valid Unicode", not_unicode("/opt/", "/drel"), golden::default_tool_path()},
    };
    for (const auto& c : cases) {
        const auto variable = ScopedEnv::native("DREL_BINARY", c.variable);
        EXPECT_EQ(golden::resolve_tool_path(), c.expected) << c.label;
    }
}

TEST(ForwardSlash, TurnsEveryBackslashIntoASlashAndNothingElse) {
    const struct {
        fs::path path;
        std::string expected;
    } cases[] = {
        {platform::path_from_utf8("C:\\pkg\\target\\debug\\drel.exe"), "C:/pkg/target/debug/drel.exe"},
        {platform::path_from_utf8("\\\\server\\share\\\\x"), "//server/share//x"},
        {platform::path_from_utf8("/already/forward"), "/already/forward"},
        {platform::path_from_utf8("with space/caf\xC3\xA9"), "with space/caf\xC3\xA9"},
        {fs::path(not_unicode("bad", "\\byte")), "bad" + fffd + "/byte"},
    };
    for (const auto& c : cases) EXPECT_EQ(golden::forward_slash(c.path), c.expected);
}

TEST(SandboxEnv, APathThatIsNotUnicodeShowsReplacementOnlyWhereItBecomesText) {
    const fs::path tool(not_unicode("C:\\pkg\\bin", "\\drel.exe"));
    const fs::path home(not_unicode("/tmp/.tmp", "home"));
    platform::Command command(tool);
    golden::apply_sandbox_env(command, home, tool);
    EXPECT_EQ(command.program, tool);
    EXPECT_EQ(command.env_overrides.at(0).second, home.native());
    EXPECT_EQ(command.env_overrides.at(2).second, (home / ".vusk").native());
    const std::string shown = "C:/pkg/bin" + fffd + "/drel.exe";
    EXPECT_EQ(command.env_overrides.at(3).second, platform::native_from_utf8(shown));
    EXPECT_EQ(command.env_overrides.at(4).second, platform::native_from_utf8(shown + " live"));
    EXPECT_NE(golden::settings_text(tool).find("\"DREL\":\"" + shown + "\""), std::string::npos);
}

TEST(SandboxEnv, FiveOverridesInOrder) {
    platform::Command command("prog");
    const fs::path home = "/tmp/.tmpHOME01";
    golden::apply_sandbox_env(command, home, "C:\\pkg\\drel.exe");
    const std::vector<std::pair<std::string, platform::NativeString>> expected = {
        {"HOME", home.native()},
        {"USERPROFILE", home.native()},
        {"VUSK_HOME", (home / ".vusk").native()},
        {"DREL", platform::native_from_utf8("C:/pkg/drel.exe")},
        {"LIVE", platform::native_from_utf8("C:/pkg/drel.exe live")},
    };
    EXPECT_EQ(command.env_overrides, expected);
}

TEST(ToolCommand, StartsTheResolvedToolAndNamesItInTheEnvironment) {
    const ScopedEnv tool_variable("DREL_BINARY", "/opt/other/drel");
    const platform::Command command = golden::tool_command("/tmp/home");
    EXPECT_EQ(command.program, fs::path("/opt/other/drel"));
    EXPECT_TRUE(command.args.empty());
    EXPECT_EQ(command.env_overrides.at(3).second, platform::native_from_utf8("/opt/other/drel"));
    EXPECT_EQ(command.env_overrides.at(4).second, platform::native_from_utf8("/opt/other/drel live"));
}

TEST(PipelineCommand, AlwaysNamesTheDefaultToolInAQuotedScript) {
    const ScopedEnv tool_variable("DREL_BINARY", "/opt/other/drel");
    const std::string tool = golden::forward_slash(golden::default_tool_path());
    const platform::Command command = golden::shell_pipeline_command("/tmp/home", "hello world", "recvr", "senderid");
    EXPECT_EQ(command.program, fs::path("bash"));
    EXPECT_EQ(command.args,
              (std::vector<std::string>{"-c", "echo 'hello world' | '" + tool + "' deliver recvr senderid"}));
    EXPECT_EQ(command.env_overrides.at(3).second, platform::native_from_utf8(tool));
    EXPECT_EQ(command.env_overrides.at(4).second, platform::native_from_utf8(tool + " live"));
}

#ifndef _WIN32  // these start bash, which a Windows build under Wine cannot wait for
TEST(BashQuote, AnyTextComesBackUnchangedThroughBash) {
    const std::string texts[] = {"plain", "two words", "it's", "''", "$HOME `x` $(x) \\ \" ; | & * ?",
                                 "C:/Program Files (x86)/drel.exe", ""};
    for (const auto& text : texts) {
        platform::Command command("bash");
        command.arg("-c").arg("printf %s " + golden::bash_quote(text));
        auto result = platform::run_command(command);
        ASSERT_TRUE(result.ok()) << result.error().diagnostic();
        EXPECT_EQ(result.value().stdout_bytes, text);
    }
}

TEST(PipelineCommand, ToolGetsTheMessageOnStandardInputAndTheIdsAsArguments) {
    // A stand-in tool at the default path that reports what it got.
    const fs::path tool = golden::default_tool_path();
    fs::create_directories(tool.parent_path());
    ASSERT_TRUE(platform::write_file(tool,
        "#!/bin/bash\nprintf '%s|' \"$@\"; printf 'in=%s|' \"$(cat)\"; printf '%s|' \"$HOME\" \"$DREL\" >&2; exit 3\n").ok());
    fs::permissions(tool, fs::perms::owner_all);
    const platform::Command command = golden::shell_pipeline_command("/tmp/h", "msg", "nosuchid", "fromid");
    auto result = platform::run_command(command);
    ASSERT_TRUE(result.ok()) << result.error().diagnostic();
    EXPECT_EQ(result.value().stdout_bytes, "deliver|nosuchid|fromid|in=msg|");
    EXPECT_EQ(result.value().stderr_bytes, "/tmp/h|" + golden::forward_slash(tool) + "|");
    EXPECT_EQ(platform::run_exit_code(result.value()), 3);

    // Ids that a case file gives reach the tool as they are, whatever shell characters they hold.
    const platform::Command quoted = golden::shell_pipeline_command("/tmp/h", "it's", "a b;$(exit 9)", "'*'");
    auto got = platform::run_command(quoted);
    ASSERT_TRUE(got.ok()) << got.error().diagnostic();
    EXPECT_EQ(got.value().stdout_bytes, "deliver|a b;$(exit 9)|'*'|in=it's|");
    EXPECT_EQ(platform::run_exit_code(got.value()), 3);
}
#endif

TEST(RunOrFail, AStartFailureFailsTheTestWithTheContextAndTheError) {
    const fs::path missing = platform::path_from_utf8("/nonexistent/drel.exe");
    const auto message = failure_of([&] { golden::run_or_fail(platform::Command(missing), "failed to run drel.sh list"); });
    ASSERT_TRUE(message);
    // The error's diagnostic form follows the context: its kind, code and path.
    EXPECT_EQ(message->rfind("failed to run drel.sh list: Error { kind: not found, code: ", 0), 0u) << *message;
    EXPECT_NE(message->find("path: \"/nonexistent/drel.exe\""), std::string::npos) << *message;
}

TEST(RunOrFail, ARunPastTheTestsTimeLimitFailsWithTheContextAndTheLimit) {
    using namespace std::chrono_literals;
    // A deadline still ahead when the run starts, and one already behind it.
    for (const auto left : {300ms, -1000ms}) {
        harness::TestContext context;
        context.timeout = harness::TestTimeout{2s, std::chrono::steady_clock::now() + left};
        const harness::TestScope scope(context);
        platform::Command sleeper(fs::absolute(CHILD_PROGRAM));
        sleeper.arg("sleep").arg("60000");
        const auto message = failure_of([&] { golden::run_or_fail(sleeper, "failed to run drel.sh list"); });
        ASSERT_TRUE(message) << left.count();
        EXPECT_EQ(*message,
                  "failed to run drel.sh list: the test passed its time limit of 2 s (GOLDEN_TEST_TIMEOUT), "
                  "so this run was stopped with every process it started");
    }
}

TEST(DecodedStderr, ReplacesInvalidBytes) {
    platform::RunResult result;
    result.stderr_bytes = platform::CapturedStream("x\xC3(READY:testid");
    EXPECT_EQ(golden::stderr_shown(result), "x" + fffd + "(READY:testid");
}

}  // namespace
