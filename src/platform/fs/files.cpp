/*
 * Writes whole files through OutputFile, creates folder chains with std::filesystem, and words the
 * refusals that the bounded readers share, with failures returned as values.
 */
#include "platform/fs/files.hpp"

#include "platform/fs/output_file.hpp"

namespace platform {

Status write_file(const std::filesystem::path& path, std::string_view bytes) {
    auto file = OutputFile::create(path);
    if (!file) return file.error();
    if (Status written = file.value().write(bytes); !written) return file_error(path, written.error());
    // A failure that shows only at close still fails the call, so success means both the write and
    // the close went through.
    if (Status closed = file.value().close(); !closed) return file_error(path, closed.error());
    return ok_status();
}

Status create_dirs(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return from_error_code(ec, path);
    return ok_status();
}

Error not_a_regular_file(const std::filesystem::path& path, std::string_view what) {
    return custom_error(ErrorKind::invalid_data, "it is " + std::string(what) + ", not a regular file", path);
}

Error over_the_bound(const std::filesystem::path& path, std::uint64_t size, std::uint64_t max_bytes) {
    // With size 12 and max_bytes 10: "it holds 12 bytes, more than the 10 it may hold". For a file
    // that grew, size is the count read so far.
    return custom_error(ErrorKind::invalid_data,
                        "it holds " + std::to_string(size) + " bytes, more than the " + std::to_string(max_bytes) +
                            " it may hold",
                        path);
}

bool path_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec) && !ec;
}

}  // namespace platform
