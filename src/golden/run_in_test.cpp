/*
 * Makes one command run on behalf of the running test and turns what goes wrong into that test's
 * failure. run_in_test fits the command to the test (time limit, owner, spill folder), runs it and
 * hands the outcome to the test's record; run_or_fail builds on it and returns only when there is
 * a result. The two stderr functions read a stream from memory when it is held there, and
 * otherwise go through the stream itself.
 */
#include "golden/run_in_test.hpp"

#include <algorithm>
#include <chrono>

#include "golden/expect.hpp"
#include "golden/golden_check.hpp"
#include "golden/test_record.hpp"
#include "harness/cli/variables.hpp"
#include "harness/run/failure.hpp"
#include "harness/run/test_context.hpp"
#include "harness/run/test_timeout.hpp"
#include "platform/system/system.hpp"
#include "platform/text/text.hpp"

namespace golden {

platform::Result<platform::RunResult> run_in_test(platform::Command command) {
    if (const auto timeout = harness::current_test_timeout()) {
        // Rounded up, so 0.4 ms left gives a limit of 1 ms, not 0. A deadline already passed gives
        // a negative count, which the max below turns into 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(timeout->deadline -
                                                                       std::chrono::steady_clock::now());
        command.time_limit = std::max(left, std::chrono::milliseconds(0));
    }
    // The test owns what the run leaves running, and ends it before its home goes.
    command.owner = harness::current_test_processes();
    TestRecord* record = current_record();
    // Before the run, because the record copies the home as it stands now; add_run then takes up
    // that copy.
    if (record != nullptr) record->before_run(command);
    // What a stream holds past its threshold goes to the test's own folder.
    if (record != nullptr && !command.spill) command.spill = record->spill_folder();
    auto result = platform::run_command(command);
    if (record != nullptr) record->add_run(command, result);
    return result;
}

platform::RunResult run_or_fail(const platform::Command& command, std::string_view context,
                                std::source_location where) {
    auto result = run_in_test(command);
    if (result) return std::move(result).value();
    const platform::Error& error = result.error();
    const auto timeout = harness::current_test_timeout();
    // Without a test timeout the command's own limit stands, and passing that one is reported by
    // the general message below.
    if (error.kind() == platform::ErrorKind::timed_out && timeout)
        harness::fail(std::string(context) + ": the test passed its time limit of " +
                          std::to_string(timeout->after.count()) + " s (" + harness::test_timeout_var.name +
                          "), so this run was " + platform::stopped_with(platform::finds_every_process()),
                      where);
    harness::fail(std::string(context) + ": " + error.diagnostic(), where);
}

bool stderr_has(const platform::RunResult& result, std::string_view token, std::source_location where) {
    if (const auto held = result.stderr_bytes.held())
        return platform::decode_utf8_lossy(*held).find(token) != std::string::npos;
    // A search that cannot be made fails the test instead of counting as "not found".
    return expect_ok(result.stderr_bytes.contains(token), where);
}

std::string stderr_shown(const platform::RunResult& result) {
    if (const auto held = result.stderr_bytes.held()) return platform::decode_utf8_lossy(*held);
    return stream_tail("its standard error of " + std::to_string(result.stderr_bytes.size()) + " bytes",
                       result.stderr_bytes, stderr_lines_shown);
}

}  // namespace golden
