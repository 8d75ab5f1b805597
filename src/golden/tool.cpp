#include "tool.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>

#include "golden_store.hpp"
#include "harness/cli/variables.hpp"
#include "harness/run/failure.hpp"
#include "harness/run/test_context.hpp"
#include "harness/run/test_timeout.hpp"
#include "package.hpp"
#include "platform/system/console.hpp"
#include "platform/system/env.hpp"
#include "platform/system/system.hpp"
#include "platform/text/text.hpp"
#include "sandbox.hpp"
#include "test_record.hpp"

namespace golden {

std::filesystem::path default_tool_path() {
    std::filesystem::path path = package_root() / "target" / "debug" / "drel";
    path.replace_extension("exe");
    return path;
}

std::filesystem::path resolve_tool_path() {
    auto value = tool_var.read(platform::env_native);
    if (value && platform::is_valid_unicode(value->native())) return std::move(*value);
    return default_tool_path();
}

bool is_default_tool(const std::filesystem::path& tool) {
    const std::filesystem::path default_tool = default_tool_path();
    if (tool == default_tool) return true;
    std::error_code ec;
    return !tool.empty() && std::filesystem::equivalent(tool, default_tool, ec) && !ec;
}

std::optional<std::string> tool_choice_note() {
    const auto value = tool_var.read(platform::env_native);
    if (!value || platform::is_valid_unicode(value->native())) return std::nullopt;
    return std::string(tool_var.name) + " is set but is not valid Unicode text, so every test starts \"" +
           platform::path_to_utf8(default_tool_path()) + "\"";
}

std::optional<std::string> pipeline_tool_note() {
    const auto value = tool_var.read(platform::env_native);
    if (!value || !platform::is_valid_unicode(value->native()) || is_default_tool(*value)) return std::nullopt;
    return std::string(tool_var.name) + " is set: the tests start \"" +
           platform::native_to_utf8_lossy(value->native()) +
           "\" directly, but the pipeline tests pipe their message through bash into \"" +
           platform::path_to_utf8(default_tool_path()) + "\"";
}

namespace {

// Only advice: the run goes on whether or not it could be written.
void write_note(const std::string& note) {
    (void)platform::write_stream(platform::Stream::err, "note: " + note + "\n");
}

}  // namespace

void write_run_notes() {
    platform::init_console();
    for (const auto& note : {package_note(package()), tool_choice_note(), temp_folder_note()})
        if (note) write_note(*note);
}

std::string forward_slash(const std::filesystem::path& path) {
    std::string text = platform::path_to_utf8(path);
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string bash_quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    out += '\'';
    return out;
}

void apply_sandbox_env(platform::Command& command, const std::filesystem::path& home,
                       const std::filesystem::path& tool_path) {
    command.env("HOME", home);
    command.env("USERPROFILE", home);
    command.env("VUSK_HOME", home / ".vusk");
    command.env_text("DREL", forward_slash(tool_path));
    command.env_text("LIVE", forward_slash(tool_path) + " live");
}

platform::Command tool_command(const std::filesystem::path& home) {
    std::filesystem::path tool = resolve_tool_path();
    platform::Command command(tool);
    apply_sandbox_env(command, home, tool);
    return command;
}

platform::Command shell_pipeline_command(const std::filesystem::path& home, std::string_view message,
                                         std::string_view target_id, std::string_view sender_id) {
    static std::once_flag noted;
    std::call_once(noted, [] {
        if (const auto note = pipeline_tool_note()) write_note(*note);
    });
    std::filesystem::path tool = default_tool_path();
    platform::Command command("bash");
    command.arg("-c");
    // The tool's path is quoted: a package folder may hold blanks or shell characters.
    std::string script = "echo " + bash_quote(message) + " | " + bash_quote(forward_slash(tool)) +
                         " deliver " + std::string(target_id) + " " + std::string(sender_id);
    command.arg(std::move(script));
    apply_sandbox_env(command, home, tool);
    return command;
}

platform::Result<platform::RunResult> run_in_test(platform::Command command) {
    if (const auto timeout = harness::current_test_timeout()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(timeout->deadline -
                                                                       std::chrono::steady_clock::now());
        command.time_limit = std::max(left, std::chrono::milliseconds(0));
    }
    // The test owns what the run leaves running, and ends it before its home goes.
    command.owner = harness::current_test_processes();
    auto result = platform::run_command(command);
    if (TestRecord* record = current_record()) record->add_run(command, result);
    return result;
}

platform::RunResult run_or_fail(const platform::Command& command, std::string_view context,
                                std::source_location where) {
    auto result = run_in_test(command);
    if (result) return std::move(result).value();
    const platform::Error& error = result.error();
    const auto timeout = harness::current_test_timeout();
    if (error.kind == platform::ErrorKind::timed_out && timeout)
        harness::fail(std::string(context) + ": the test passed its time limit of " +
                          std::to_string(timeout->after.count()) + " s (" + harness::test_timeout_var.name +
                          "), so this run was stopped with " +
                          (platform::finds_every_process() ? "every process it started"
                                                           : "the processes that stayed in its process group"),
                      where);
    harness::fail(std::string(context) + ": " + error.diagnostic(), where);
}

std::string decoded_stderr(const platform::RunResult& result) {
    return platform::decode_utf8_lossy(result.stderr_bytes);
}

}  // namespace golden
