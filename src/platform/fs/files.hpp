#pragma once
// The few file-system operations the product needs, with errors as values.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/error.hpp"

namespace platform {

// The whole file as bytes.
Result<std::string> read_file(const std::filesystem::path& path);
// The whole file as bytes, when what `path` leads to (links followed) is a
// regular file of at most `max_bytes`. Anything else is an invalid_data
// error at once: a named pipe is not waited on, a device not read without end.
Result<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes);
// Each system's read_regular_file refuses in these words.
Error not_a_regular_file(const std::filesystem::path& path, std::string_view what);
Error over_the_bound(const std::filesystem::path& path, std::uint64_t size, std::uint64_t max_bytes);
// Creates or empties the file and writes all of `bytes`.
Status write_file(const std::filesystem::path& path, std::string_view bytes);
// Creates the folder with its missing parents; an existing folder is no error.
Status create_dirs(const std::filesystem::path& path);
// Creates exactly this folder; an existing entry gives an already_exists error.
Status create_dir_exclusive(const std::filesystem::path& path);
// Whether anything exists there; an entry that cannot be examined counts as missing.
bool path_exists(const std::filesystem::path& path);
// The name of the device that reads as empty and swallows every write.
const char* null_device();

}  // namespace platform
