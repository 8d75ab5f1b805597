#include "sandbox.hpp"

#include "expect.hpp"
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

SandboxHome make_sandbox_home(std::source_location where) {
    SandboxHome home(expect_ok(platform::TempDir::create(), where));
    const std::filesystem::path claude = home.path() / ".claude";
    expect_ok(platform::create_dirs(claude), where);
    expect_ok(platform::write_file(claude / "settings.json", settings_text(default_tool_path())), where);
    return home;
}

}  // namespace golden
