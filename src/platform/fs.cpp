#include "fs.hpp"

#include "output_file.hpp"

namespace platform {

Status write_file(const std::filesystem::path& path, std::string_view bytes) {
    auto file = OutputFile::create(path);
    if (!file) return file.error();
    if (Status written = file.value().write(bytes); !written) return written.error().with_path(path);
    if (Status closed = file.value().close(); !closed) return closed.error().with_path(path);
    return ok_status();
}

Status create_dirs(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return from_error_code(ec).with_path(path);
    return ok_status();
}

bool path_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec) && !ec;
}

void remove_tree_quietly(const std::filesystem::path& path) {
    std::error_code ec;
    // remove_all stops at the first entry it cannot delete; go on with the
    // rest so that as little as possible stays behind.
    if (std::filesystem::remove_all(path, ec) != static_cast<std::uintmax_t>(-1) && !ec) return;
    std::filesystem::directory_iterator it(path, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) remove_tree_quietly(it->path());
        else std::filesystem::remove(it->path(), ignored);
    }
    std::filesystem::remove(path, ec);
}

}  // namespace platform
