#include "golden/run_in_test.hpp"

#include <algorithm>
#include <chrono>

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
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(timeout->deadline -
                                                                       std::chrono::steady_clock::now());
        command.time_limit = std::max(left, std::chrono::milliseconds(0));
    }
    // The test owns what the run leaves running, and ends it before its home goes.
    command.owner = harness::current_test_processes();
    TestRecord* record = current_record();
    if (record != nullptr) record->before_run(command);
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
    if (error.kind() == platform::ErrorKind::timed_out && timeout)
        harness::fail(std::string(context) + ": the test passed its time limit of " +
                          std::to_string(timeout->after.count()) + " s (" + harness::test_timeout_var.name +
                          "), so this run was " + platform::stopped_with(platform::finds_every_process()),
                      where);
    harness::fail(std::string(context) + ": " + error.diagnostic(), where);
}

std::string decoded_stderr(const platform::RunResult& result) {
    return platform::decode_utf8_lossy(result.stderr_bytes);
}

}  // namespace golden
