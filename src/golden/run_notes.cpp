/*
 * Gathers advice about the suite's settings and writes it as lines on standard error, without
 * stopping the run. Each note function returns nothing when there is nothing to tell.
 * tool_choice_note and pipeline_tool_note divide the cases of tool_var between them: a value that
 * is not valid Unicode goes to the first, a valid one naming another tool to the second, so at
 * most one of them speaks.
 */
#include "golden/run_notes.hpp"

#include <mutex>

#include "golden/package.hpp"
#include "golden/sandbox.hpp"
#include "golden/suite_variables.hpp"
#include "golden/tool_path.hpp"
#include "platform/system/console.hpp"
#include "platform/system/env.hpp"
#include "platform/system/system.hpp"
#include "platform/text/text.hpp"

namespace golden {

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

// Only advice: the run goes on whether or not it could be written.
void write_note(const std::string& note) {
    (void)platform::write_stream(platform::Stream::err, "note: " + note + "\n");
}

namespace {

// Before any tool starts: a tool must not find the suite's process open to it.
std::optional<std::string> guard_note() {
    // Called for its effect as much as for its text: this is where the suite's process gets
    // guarded.
    const platform::Status guarded = platform::guard_own_process();
    if (guarded) return std::nullopt;
    return "the tools may reach into the suite's own process (start processes outside their test's reach, end "
           "the suite): its access rules could not be set: " +
           guarded.error().display();
}

}  // namespace

void write_run_notes() {
    platform::init_console();
    // The list is built in full, from left to right, before the first note is written, so the
    // guard is set before the package and the temporary folder are looked at.
    for (const auto& note : {guard_note(), package_note(package()), tool_choice_note(), temp_folder_note()})
        if (note) write_note(*note);
}

void note_pipeline_tool_once() {
    static std::once_flag noted;
    // The flag is spent even when there is no note, so later pipeline tests do not read the
    // variable again.
    std::call_once(noted, [] {
        if (const auto note = pipeline_tool_note()) write_note(*note);
    });
}

}  // namespace golden
