/*
 * Makes the temporary folders that sandbox homes live in and removes each when its owner is
 * dropped, reporting one that stays. make_home_folder passes TempDir a callback that creates the
 * folder through LiveFolder, then joins both in one HomeFolder. Creation and homes_folder each ask
 * bazel_tmp first.
 */
#include "golden/home_folder.hpp"

#include <string>

#include "golden/suite_variables.hpp"
#include "harness/run/test_context.hpp"
#include "platform/system/console.hpp"
#include "platform/system/env.hpp"
#include "platform/text/text.hpp"

namespace golden {

HomeFolder::~HomeFolder() {
    if (dir_.path().empty()) return;  // moved from
    const std::string shown = platform::path_to_utf8(dir_.path());
    // Runs before the members are destroyed, so live_ still lists the folder while it is being
    // removed.
    const platform::Status removed = dir_.remove();
    if (removed) return;
    const std::string what = "\"" + shown + "\" could not be removed: " + removed.error().display();
    // Outside a test there is no report to add the note to, so it goes to standard error.
    if (harness::TestContext* test = harness::current_test())
        harness::write_test_note(*test, "left its sandbox home behind: " + what);
    else
        (void)platform::write_stream(platform::Stream::err, "note: the sandbox home " + what + "\n");
}

namespace {

// Under Bazel, the test's own temporary folder, when it names one.
std::optional<std::filesystem::path> bazel_tmp() {
    auto folder = bazel_tmp_var.read(platform::env_native);
    // A variable set to nothing counts as unset; an empty path names no folder.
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

platform::Result<HomeFolder> make_home_folder() {
    std::optional<platform::LiveFolder> live;
    auto dir = make_listed_folder(live);
    if (!dir) return dir.error();
    // Dereferencing `live` relies on TempDir succeeding only after the callback did, since that is
    // what fills it.
    return HomeFolder(std::move(*live), std::move(dir).value());
}

}  // namespace golden
