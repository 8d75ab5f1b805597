#include "sys.hpp"

#include "platform/env.hpp"
#include "platform/system.hpp"
#include "platform/text.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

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

void binary_stdio() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

}  // namespace drel::sys
