#include "sandbox.hpp"

#include <optional>

#include "expect.hpp"
#include "harness/run/test_context.hpp"
#include "platform/fs/files.hpp"
#include "platform/system/console.hpp"
#include "platform/system/env.hpp"
#include "platform/text/text.hpp"
#include "suite_variables.hpp"
#include "test_record.hpp"
#include "golden/quoting.hpp"
#include "golden/tool_path.hpp"

namespace golden {

// The path is escaped as JSON so that no path can break the file; ordinary
// paths come out unchanged.
std::string settings_text(const std::filesystem::path& tool_path) {
    return R"({"env":{"DREL":")" + platform::json_escape(forward_slash(tool_path)) + R"(","LIVE":")" +
           platform::json_escape(forward_slash(tool_path)) + R"( live"},"hooks":{}})";
}

HomeFolder::~HomeFolder() {
    if (dir_.path().empty()) return;  // moved from
    const std::string shown = platform::path_to_utf8(dir_.path());
    const platform::Status removed = dir_.remove();
    if (removed) return;
    const std::string what = "\"" + shown + "\" could not be removed: " + removed.error().display();
    if (harness::TestContext* test = harness::current_test())
        harness::write_test_note(*test, "left its sandbox home behind: " + what);
    else
        (void)platform::write_stream(platform::Stream::err, "note: the sandbox home " + what + "\n");
}

SandboxHome::~SandboxHome() {
    if (path().empty()) return;  // moved from
    harness::end_test_processes();
    TestRecord* record = current_record();
    if (record != nullptr && record->keeps_files()) record->keep_home(std::move(folder_));
}

namespace {

// Under Bazel, the test's own temporary folder, when it names one.
std::optional<std::filesystem::path> bazel_tmp() {
    auto folder = bazel_tmp_var.read(platform::env_native);
    if (folder && folder->empty()) return std::nullopt;
    return folder;
}

// The folder is listed as it is made, so no moment leaves it made but unlisted.
platform::Result<platform::TempDir> make_home_folder(std::optional<platform::LiveFolder>& live) {
    const auto make = [&](const std::filesystem::path& path) -> platform::Status {
        auto listed = platform::LiveFolder::create(path);
        if (!listed) return listed.error();
        live.emplace(std::move(listed).value());
        return platform::ok_status();
    };
    if (const auto base = bazel_tmp()) return platform::TempDir::create_in(*base, platform::random_temp_name, make);
    return platform::TempDir::create(make);
}

}  // namespace

std::optional<std::string> temp_folder_note() {
    std::filesystem::path base;
    std::optional<std::string> variable;
    if (const auto bazel = bazel_tmp()) {
        base = *bazel;
        variable = bazel_tmp_var.name;
    } else {
        auto system = platform::system_temp_dir();
        if (!system)
            return "the sandbox homes cannot be made: the system's temporary folder is unknown: " +
                   system.error().display();
        base = std::move(system).value();
        variable = platform::system_temp_dir_variable();
    }
    // A folder made and removed at once tells whether the tests can make theirs.
    auto probe = platform::TempDir::create_in(base);
    if (probe) {
        // Named when it stays, as a home that stays is.
        const std::string shown = platform::path_to_utf8(probe.value().path());
        const platform::Status removed = probe.value().remove();
        if (removed) return std::nullopt;
        return "the folder \"" + shown + "\", made to check where the sandbox homes can go, could not be removed: " +
               removed.error().display();
    }
    const std::string folder = "\"" + platform::path_to_utf8(base) + "\"";
    if (!variable)
        return "the sandbox homes cannot be made in the system's temporary folder " + folder + ": " +
               probe.error().display();
    return "the sandbox homes cannot be made in " + folder + ", which " + *variable +
           " names: " + probe.error().display() + "; set " + *variable +
           " to a folder that exists and can be written";
}

SandboxHome make_sandbox_home(std::source_location where) {
    std::optional<platform::LiveFolder> live;
    platform::TempDir dir = expect_ok(make_home_folder(live), where);
    SandboxHome home(HomeFolder(std::move(*live), std::move(dir)));
    const std::filesystem::path claude = home.path() / ".claude";
    // Only this one folder: a home removed meanwhile (the process ending at
    // once) is not made again by its parents being created.
    expect_ok(platform::create_dir_exclusive(claude), where);
    expect_ok(platform::write_file(claude / "settings.json", settings_text(default_tool_path())), where);
    return home;
}

}  // namespace golden
