#include "sandbox.hpp"

#include "expect.hpp"
#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "platform/text.hpp"
#include "test_record.hpp"
#include "tool.hpp"

namespace golden {

// The path is escaped as JSON so that no path can break the file; ordinary
// paths come out unchanged.
std::string settings_text(const std::filesystem::path& tool_path) {
    return R"({"env":{"DREL":")" + platform::json_escape(forward_slash(tool_path)) + R"(","LIVE":")" +
           platform::json_escape(forward_slash(tool_path)) + R"( live"},"hooks":{}})";
}

SandboxHome::~SandboxHome() {
    if (dir_.path().empty()) return;  // moved from
    TestRecord* record = current_record();
    if (record != nullptr && record->keeps_files()) record->keep_home({std::move(live_), std::move(dir_)});
}

namespace {

// Under Bazel, the test's own temporary folder (TEST_TMPDIR), which Bazel
// empties before the test and keeps apart from every other test's.
platform::Result<platform::TempDir> make_home_folder() {
    const auto bazel_tmp = platform::env_native("TEST_TMPDIR");
    if (bazel_tmp && !bazel_tmp->empty()) return platform::TempDir::create_in(*bazel_tmp);
    return platform::TempDir::create();
}

}  // namespace

SandboxHome make_sandbox_home(std::source_location where) {
    SandboxHome home(expect_ok(make_home_folder(), where));
    const std::filesystem::path claude = home.path() / ".claude";
    expect_ok(platform::create_dirs(claude), where);
    expect_ok(platform::write_file(claude / "settings.json", settings_text(default_tool_path())), where);
    return home;
}

}  // namespace golden
