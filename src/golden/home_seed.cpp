#include "golden/home_seed.hpp"

#include "golden/quoting.hpp"
#include "platform/text/text.hpp"

namespace golden {

// The path is escaped as JSON so that no path can break the file; ordinary
// paths come out unchanged.
std::string settings_text(const std::filesystem::path& tool_path) {
    return R"({"env":{"DREL":")" + platform::json_escape(forward_slash(tool_path)) + R"(","LIVE":")" +
           platform::json_escape(forward_slash(tool_path)) + R"( live"},"hooks":{}})";
}

}  // namespace golden
