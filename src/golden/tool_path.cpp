#include "golden/tool_path.hpp"

#include <system_error>

#include "golden/package.hpp"
#include "golden/suite_variables.hpp"
#include "platform/system/env.hpp"
#include "platform/text/text.hpp"

namespace golden {

std::filesystem::path default_tool_path() {
    std::filesystem::path path = package_root() / "target" / "debug" / "drel";
    path.replace_extension("exe");
    return path;
}

std::filesystem::path resolve_tool_path() {
    auto value = tool_var.read(platform::env_native);
    if (value && platform::is_valid_unicode(value->native())) return std::move(*value);
    return default_tool_path();
}

bool is_default_tool(const std::filesystem::path& tool) {
    const std::filesystem::path default_tool = default_tool_path();
    if (tool == default_tool) return true;
    std::error_code ec;
    return !tool.empty() && std::filesystem::equivalent(tool, default_tool, ec) && !ec;
}

}  // namespace golden
