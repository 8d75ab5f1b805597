/*
 * Makes a test's home folder, seeds it and decides its end. make_sandbox_home creates the folder
 * and its settings; the destructor either moves the folder into the test's record or leaves it to
 * the member's own destruction. temp_folder_note tries the base folder separately, so that the
 * user can be told of a bad one before the tests meet it.
 */
#include "sandbox.hpp"

#include <optional>

#include "expect.hpp"
#include "harness/run/test_context.hpp"
#include "platform/fs/files.hpp"
#include "platform/text/text.hpp"
#include "test_record.hpp"
#include "golden/tool_path.hpp"

namespace golden {

SandboxHome::~SandboxHome() {
    // Without this return, a home moved from would end the test's processes while the home it was
    // moved into is still in use.
    if (path().empty()) return;  // moved from
    harness::end_test_processes();
    TestRecord* record = current_record();
    if (record != nullptr && record->keeps_files()) record->keep_home(std::move(folder_));
}

std::optional<std::string> temp_folder_note() {
    auto homes = homes_folder();
    if (!homes)
        return "the sandbox homes cannot be made: the system's temporary folder is unknown: " +
               homes.error().display();
    const std::filesystem::path& base = homes.value().path;
    const std::optional<std::string>& variable = homes.value().variable;
    const platform::Status probe = platform::check_can_make_in(base);
    if (probe) return std::nullopt;
    const std::string folder = "\"" + platform::path_to_utf8(base) + "\"";
    // With no variable behind the folder, there is none to advise the user to set.
    if (!variable)
        return "the sandbox homes cannot be made in the system's temporary folder " + folder + ": " +
               probe.error().display();
    return "the sandbox homes cannot be made in " + folder + ", which " + *variable +
           " names: " + probe.error().display() + "; set " + *variable +
           " to a folder that exists and can be written";
}

SandboxHome make_sandbox_home(std::source_location where) {
    SandboxHome home(expect_ok(make_home_folder(), where));
    const std::filesystem::path claude = home.path() / ".claude";
    // Only this one folder: a home removed meanwhile (the process ending at
    // once) is not made again by its parents being created.
    expect_ok(platform::create_dir_exclusive(claude), where);
    // The settings name the default tool even when tool_var picks another one for the direct runs.
    expect_ok(platform::write_file(claude / "settings.json", settings_text(default_tool_path())), where);
    return home;
}

}  // namespace golden
