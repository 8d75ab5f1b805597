#pragma once
// The few file-system operations the product needs, with errors as values.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/error.hpp"

namespace platform {

// The whole file as bytes.
Result<std::string> read_file(const std::filesystem::path& path);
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
