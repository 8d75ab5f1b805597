#include "fs.hpp"

#include <algorithm>
#include <thread>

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

void detail::RemovalErrors::add(Error error) {
    if (!may_pass(error)) lasting = true;
    if (!first) first = std::move(error);
}

Status remove_tree(const std::filesystem::path& path, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    auto pause = std::chrono::milliseconds(10);
    for (;;) {
        detail::RemovalErrors errors;
        detail::remove_tree_pass(path, errors);
        if (!errors.first) return ok_status();
        if (errors.lasting || std::chrono::steady_clock::now() + pause > deadline) return *errors.first;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(200));
    }
}

void remove_tree_quietly(const std::filesystem::path& path) { (void)remove_tree(path); }

}  // namespace platform
