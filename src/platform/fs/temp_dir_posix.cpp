#include <cstdlib>

#include "platform/fs/temp_dir.hpp"

namespace platform {

Result<std::filesystem::path> system_temp_dir() {
    // The usual rule: TMPDIR when set and not empty, else /tmp.
    const char* tmpdir = std::getenv("TMPDIR");
    std::filesystem::path base = (tmpdir && *tmpdir) ? tmpdir : "/tmp";
    return detail::absolute_base(std::move(base));
}

const std::vector<std::string>& system_temp_dir_variables() {
    static const std::vector<std::string> names{"TMPDIR"};
    return names;
}

std::optional<std::string> system_temp_dir_variable() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir && *tmpdir) return "TMPDIR";
    return std::nullopt;
}

}  // namespace platform
