// The golden-output suite of drel: its scenarios, each in a sandbox home of
// its own, judged against the golden files that come with the tool.

#include <span>
#include <string>
#include <string_view>

#include "golden/golden_check.hpp"
#include "golden/sandbox.hpp"
#include "golden/suite_main.hpp"
#include "golden/test_record.hpp"
#include "golden/commands.hpp"
#include "golden/run_in_test.hpp"
#include "harness/run/failure.hpp"

namespace {

using golden::expect_exit_code;
using golden::make_sandbox_home;
using golden::run_or_fail;
using golden::tool_command;
using platform::RunResult;

// Defines a test function and records the line its name stands on; the name
// starts in the column just after "GOLDEN_TEST(". Words after the name are
// the test's labels: `pipeline` for one that starts bash, which the
// Windows run under Wine leaves out.
#define GOLDEN_TEST(name, ...)                               \
    constexpr unsigned name##_line = __LINE__;               \
    constexpr std::string_view name##_labels = #__VA_ARGS__; \
    void name()

constexpr unsigned name_column = sizeof("GOLDEN_TEST(");

constexpr harness::TestEntry entry(std::string_view name, void (*function)(), unsigned line,
                                   std::string_view labels) {
    harness::TestEntry e;
    e.name = name;
    e.function = function;
    e.kind = harness::TestKind::integration;
    e.span = {__FILE__, line, name_column, line, static_cast<unsigned>(name_column + name.size())};
    e.labels = labels;
    return e;
}

// Each test runs through the adapter that keeps its files or writes its
// golden files when the environment asks for it.
#define GOLDEN_ENTRY(name) entry(#name, golden::recorded<name>, name##_line, name##_labels)

// A direct run of the tool with these arguments, in the sandbox home.
RunResult run_tool(const golden::SandboxHome& home, std::initializer_list<const char*> args,
                   std::string_view context,
                   std::source_location where = std::source_location::current()) {
    platform::Command command = tool_command(home.path());
    for (const char* a : args) command.arg(a);
    return run_or_fail(command, context, where);
}

// The run's exit code compared with the golden file, or recorded for it
// while golden files are updated.
void check_exit_code(const RunResult& run, std::string_view case_name,
                     std::source_location where = std::source_location::current()) {
    expect_exit_code(case_name, run, where);
}

void check_token(const RunResult& run, std::string_view token, std::string_view message,
                 std::source_location where = std::source_location::current()) {
    if (!golden::stderr_has(run, token, where)) harness::fail(std::string(message) + golden::stderr_shown(run), where);
}

GOLDEN_TEST(golden_setup) {
    const auto home = make_sandbox_home();
    const RunResult run = run_tool(home, {"setup", "testid"}, "failed to run drel.sh setup testid");
    check_exit_code(run, "setup");
    check_token(run, "READY:testid", "setup stderr should contain 'READY:testid', got: ");
    GOLDEN_ASSERT_IN_HOME(home, ".vusk/qorm/testid/ready");
}

GOLDEN_TEST(golden_deliver, pipeline) {
    const auto home = make_sandbox_home();
    run_tool(home, {"setup", "recvr"}, "setup recvr failed");
    const RunResult run = run_or_fail(
        golden::shell_pipeline_command(home.path(), "hello world", "recvr", "senderid"), "deliver failed");
    check_exit_code(run, "deliver");
    check_token(run, "SENT:recvr", "deliver stderr should contain 'SENT:recvr', got: ");
    // Clean-up: whatever becomes of it, the test has passed.
    platform::Command stop = tool_command(home.path());
    stop.arg("stop").arg("recvr");
    (void)golden::run_in_test(stop);
}

GOLDEN_TEST(golden_stop_all) {
    const auto home = make_sandbox_home();
    const RunResult run = run_tool(home, {"stop", "--all"}, "failed to run drel.sh stop --all");
    check_exit_code(run, "stop_all");
}

GOLDEN_TEST(golden_list_empty) {
    const auto home = make_sandbox_home();
    const RunResult run = run_tool(home, {"list"}, "failed to run drel.sh list");
    check_exit_code(run, "list_empty");
    // Byte for byte with the golden file, or recorded for it while golden
    // files are updated.
    golden::expect_stdout("list_empty", run.stdout_bytes);
    check_token(run, "No online listeners. Pass --all to include offline.",
                "list_empty stderr should contain the LIST-05 hint, got: ");
}

GOLDEN_TEST(golden_unknown_cmd) {
    const auto home = make_sandbox_home();
    const RunResult run = run_tool(home, {"foobar"}, "failed to run drel.sh foobar");
    check_exit_code(run, "unknown_cmd");
    check_token(run, "foobar", "unknown_cmd stderr should mention 'foobar', got: ");
    check_token(run, "Usage:", "unknown_cmd stderr should contain 'Usage:', got: ");
}

GOLDEN_TEST(golden_stop_nonexistent) {
    const auto home = make_sandbox_home();
    const RunResult run = run_tool(home, {"stop", "nosuchid"}, "failed to run drel.sh stop nosuchid");
    check_exit_code(run, "stop_nonexistent");
    check_token(run, "STOPPED:nosuchid",
                "stop_nonexistent stderr should contain 'STOPPED:nosuchid', got: ");
}

GOLDEN_TEST(golden_deliver_no_target, pipeline) {
    const auto home = make_sandbox_home();
    const RunResult run = run_or_fail(
        golden::shell_pipeline_command(home.path(), "msg", "nosuchid", "fromid"), "deliver_no_target failed");
    check_exit_code(run, "deliver_no_target");
    check_token(run, "NO_PERCH:nosuchid",
                "deliver_no_target stderr should contain 'NO_PERCH:nosuchid', got: ");
}

GOLDEN_TEST(golden_session_resume_empty) {
    const auto home = make_sandbox_home();
    const RunResult run = run_tool(home, {"session-resume"}, "failed to run drel.sh session-resume");
    check_exit_code(run, "session_resume_empty");
}

GOLDEN_TEST(golden_cleanup_session_empty) {
    const auto home = make_sandbox_home();
    const RunResult run = run_tool(home, {"cleanup-session"}, "failed to run drel.sh cleanup-session");
    check_exit_code(run, "cleanup_session_empty");
}

// Every test of the suite, in ascending byte order of the names; the runner
// keeps this order. A new test needs its line here and nothing else.
constexpr harness::TestEntry test_registry[] = {
    GOLDEN_ENTRY(golden_cleanup_session_empty),
    GOLDEN_ENTRY(golden_deliver),
    GOLDEN_ENTRY(golden_deliver_no_target),
    GOLDEN_ENTRY(golden_list_empty),
    GOLDEN_ENTRY(golden_session_resume_empty),
    GOLDEN_ENTRY(golden_setup),
    GOLDEN_ENTRY(golden_stop_all),
    GOLDEN_ENTRY(golden_stop_nonexistent),
    GOLDEN_ENTRY(golden_unknown_cmd),
};

constexpr bool in_byte_order(std::span<const harness::TestEntry> entries) {
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (!(entries[i - 1].name < entries[i].name)) return false;
    return true;
}
static_assert(in_byte_order(test_registry),
              "test_registry: each name must sort after the one before it (ascending byte order)");

}  // namespace

int main(int argc, char** argv) {
    golden::suite_main(argc, argv, test_registry);
    return 0;
}
