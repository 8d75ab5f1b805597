#include "sandbox.hpp"

#include <cstdio>

#include "harness/failure.hpp"
#include "platform/fs.hpp"
#include "tool.hpp"

namespace golden {

namespace {

// JSON string contents: quote, backslash and control characters escaped, so
// that no path can break the file; ordinary paths come out unchanged.
std::string json_escape(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

std::string settings_text(const std::filesystem::path& tool_path) {
    return R"({"env":{"DREL":")" + json_escape(forward_slash(tool_path)) + R"(","LIVE":")" +
           json_escape(forward_slash(tool_path)) + R"( live"},"hooks":{}})";
}

SandboxHome make_sandbox_home(std::source_location where) {
    SandboxHome home(harness::expect_ok(platform::TempDir::create(), where));
    const std::filesystem::path claude = home.path() / ".claude";
    harness::expect_ok(platform::create_dirs(claude), where);
    harness::expect_ok(platform::write_file(claude / "settings.json", settings_text(default_tool_path())), where);
    return home;
}

}  // namespace golden
