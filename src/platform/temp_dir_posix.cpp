#include <cstdlib>

#include "temp_dir.hpp"

namespace platform {

Result<std::filesystem::path> system_temp_dir() {
    // The usual rule: TMPDIR when set and not empty, else /tmp.
    const char* tmpdir = std::getenv("TMPDIR");
    std::filesystem::path base = (tmpdir && *tmpdir) ? tmpdir : "/tmp";
    if (base.is_relative()) {
        std::error_code ec;
        auto cwd = std::filesystem::current_path(ec);
        if (ec) return from_error_code(ec);
        base = cwd / base;
    }
    return base;
}

}  // namespace platform
