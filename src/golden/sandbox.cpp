#include "sandbox.hpp"

#include <optional>

#include "expect.hpp"
#include "harness/run/test_context.hpp"
#include "platform/fs/files.hpp"
#include "platform/system/env.hpp"
#include "platform/text/text.hpp"
#include "suite_variables.hpp"
#include "test_record.hpp"
#include "golden/tool_path.hpp"

namespace golden {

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
platform::Result<platform::TempDir> make_listed_folder(std::optional<platform::LiveFolder>& live) {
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

platform::Result<HomesFolder> homes_folder() {
    if (const auto bazel = bazel_tmp()) return HomesFolder{*bazel, bazel_tmp_var.name};
    auto system = platform::system_temp_dir();
    if (!system) return system.error();
    return HomesFolder{std::move(system).value(), platform::system_temp_dir_variable()};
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
    if (!variable)
        return "the sandbox homes cannot be made in the system's temporary folder " + folder + ": " +
               probe.error().display();
    return "the sandbox homes cannot be made in " + folder + ", which " + *variable +
           " names: " + probe.error().display() + "; set " + *variable +
           " to a folder that exists and can be written";
}

platform::Result<HomeFolder> make_home_folder() {
    std::optional<platform::LiveFolder> live;
    auto dir = make_listed_folder(live);
    if (!dir) return dir.error();
    return HomeFolder(std::move(*live), std::move(dir).value());
}

SandboxHome make_sandbox_home(std::source_location where) {
    SandboxHome home(expect_ok(make_home_folder(), where));
    const std::filesystem::path claude = home.path() / ".claude";
    // Only this one folder: a home removed meanwhile (the process ending at
    // once) is not made again by its parents being created.
    expect_ok(platform::create_dir_exclusive(claude), where);
    expect_ok(platform::write_file(claude / "settings.json", settings_text(default_tool_path())), where);
    return home;
}

}  // namespace golden
