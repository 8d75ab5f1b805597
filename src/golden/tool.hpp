#pragma once
// Where the suite finds the tool, how it builds a run of it, and how a run is
// made or fails its test.

#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/process/process.hpp"
#include "suite_variables.hpp"

namespace golden {

// <package root>/target/debug/drel.exe, the package root found at run time (package.hpp)
std::filesystem::path default_tool_path();
// tool_var (DREL_BINARY) when set to valid Unicode text (even empty), else the default.
std::filesystem::path resolve_tool_path();
// Whether the path names the default tool, as itself or by another path to it.
bool is_default_tool(const std::filesystem::path& tool);
// When DREL_BINARY is set but cannot be used, a note for the user saying so.
std::optional<std::string> tool_choice_note();
// When DREL_BINARY names another tool than the default one, a note naming the
// tool the direct runs start and the default one that the pipeline tests
// start all the same; written once, when the first pipeline test builds its run.
std::optional<std::string> pipeline_tool_note();
// Notes on standard error, written once before the report, about settings a
// user can put right: where the package was found (or every place looked at,
// when none holds it), a DREL_BINARY that cannot be used, and a temporary
// folder that cannot hold the sandbox homes. They only advise: the report and
// the failures' own texts stay as they are.
void write_run_notes();
// The path as text with every backslash turned into "/".
std::string forward_slash(const std::filesystem::path& path);
// The text in single quotes for bash, an embedded quote written as '\''.
std::string bash_quote(std::string_view text);

// HOME, USERPROFILE, VUSK_HOME, DREL and LIVE, in this order.
void apply_sandbox_env(platform::Command& command, const std::filesystem::path& home,
                       const std::filesystem::path& tool_path);
// The tool started directly; the caller appends the arguments.
platform::Command tool_command(const std::filesystem::path& home);
// bash -c "echo '<message>' | <default tool> deliver <target> <sender>"
platform::Command shell_pipeline_command(const std::filesystem::path& home, std::string_view message,
                                         std::string_view target_id, std::string_view sender_id);

// Runs the command within what is left of the running test's timeout, when
// one is set; otherwise as long as it takes.
platform::Result<platform::RunResult> run_in_test(platform::Command command);

// Runs the command (run_in_test) to its end, or fails the test with
// "<context>: <error>", or with "<context>: " and the time limit it passed.
platform::RunResult run_or_fail(const platform::Command& command, std::string_view context,
                                std::source_location where = std::source_location::current());

// Standard error as UTF-8, each ill-formed sequence replaced by U+FFFD.
std::string decoded_stderr(const platform::RunResult& result);

}  // namespace golden
