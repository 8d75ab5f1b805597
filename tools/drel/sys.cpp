#include "sys.hpp"

#include "platform/system/console.hpp"
#include "platform/system/env.hpp"
#include "platform/system/system.hpp"
#include "platform/text/text.hpp"

namespace drel::sys {

std::string to_utf8(const std::filesystem::path& path) { return platform::path_to_utf8(path); }

std::optional<std::filesystem::path> env_path(const char* name) {
    auto value = platform::env_native(name);
    if (!value || value->empty()) return std::nullopt;
    return std::filesystem::path(*value);
}

std::vector<std::string> utf8_args(int argc, char** argv) {
    std::vector<std::string> args = platform::command_line_args(argc, argv);
    if (!args.empty()) args.erase(args.begin());  // the program's own path
    return args;
}

void binary_stdio() { platform::set_binary_stdio(); }

}  // namespace drel::sys
