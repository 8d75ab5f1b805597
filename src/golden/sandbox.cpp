#include "sandbox.hpp"

#include <optional>

#include "expect.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/text.hpp"
#include "tool.hpp"

namespace golden {

// The path is escaped as JSON so that no path can break the file; ordinary
// paths come out unchanged.
std::string settings_text(const std::filesystem::path& tool_path) {
    return R"({"env":{"DREL":")" + platform::json_escape(forward_slash(tool_path)) + R"(","LIVE":")" +
           platform::json_escape(forward_slash(tool_path)) + R"( live"},"hooks":{}})";
}

namespace {

// Under Bazel, the test's own temporary folder (TEST_TMPDIR), which Bazel
// empties before the test and keeps apart from every other test's. The folder
// is listed as it is made, so no moment leaves it made but unlisted.
platform::Result<platform::TempDir> make_home_folder(std::optional<platform::LiveFolder>& live) {
    const auto make = [&](const std::filesystem::path& path) -> platform::Status {
        auto listed = platform::LiveFolder::create(path);
        if (!listed) return listed.error();
        live.emplace(std::move(listed).value());
        return platform::ok_status();
    };
    const auto bazel_tmp = platform::env_native("TEST_TMPDIR");
    if (bazel_tmp && !bazel_tmp->empty()) return platform::TempDir::create_in(*bazel_tmp, platform::random_temp_name, make);
    return platform::TempDir::create(make);
}

}  // namespace

SandboxHome make_sandbox_home(std::source_location where) {
    std::optional<platform::LiveFolder> live;
    platform::TempDir dir = expect_ok(make_home_folder(live), where);
    SandboxHome home(std::move(*live), std::move(dir));
    const std::filesystem::path claude = home.path() / ".claude";
    // Only this one folder: a home removed meanwhile (the process ending at
    // once) is not made again by its parents being created.
    expect_ok(platform::create_dir_exclusive(claude), where);
    expect_ok(platform::write_file(claude / "settings.json", settings_text(default_tool_path())), where);
    return home;
}

}  // namespace golden
