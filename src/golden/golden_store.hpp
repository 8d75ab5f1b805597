#pragma once
// The golden files: the expected exit code of each case and the expected
// standard output of `list_empty`. Read afresh at every call.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <source_location>
#include <string>
#include <string_view>

#include "golden/package_layout.hpp"
#include "platform/base/error.hpp"

namespace golden {

// <package root>/tests/golden/drel, the package root found at run time (package.hpp)
std::filesystem::path golden_dir();
// A file of the golden folder as messages name it: "tests/golden/drel/<file>".
std::string golden_file_shown(std::string_view file);

// The command that writes the running test's golden files from what the
// tool does now: "GOLDEN_UPDATE=1 <this program> --exact <test>", each word
// quoted for a POSIX shell where it needs it. Nothing outside a test.
std::optional<std::string> update_command();

// The most a golden file may hold; a longer one fails the test that reads it.
inline constexpr std::uint64_t golden_file_bytes = 64 * 1024 * 1024;
// A golden file's bytes: a regular file (through links) of at most
// golden_file_bytes. Anything else (a named pipe, a device, a folder) is an
// error at once, never a wait nor a read without end.
platform::Result<std::string> read_golden_bytes(const std::filesystem::path& path);

// A file of the golden folder read or recorded by a test ("list_empty.stdout"),
// and every one noted so, for the update that names the files no test used.
void note_used(std::string file);
std::set<std::string> golden_files_used();

// The value an exit-code file of these bytes holds, as read_golden_exit_code
// reads it; nothing when it would fail.
std::optional<std::int32_t> exit_code_in(std::string_view bytes);

// These fail the calling test on any problem with the file, at the caller's position.
std::int32_t read_golden_exit_code(std::string_view case_name,
                                   std::source_location where = std::source_location::current());
std::string read_golden_stdout(std::string_view case_name,
                               std::source_location where = std::source_location::current());
// A whole file of the golden folder.
std::string read_golden_file(std::string_view file, std::source_location where = std::source_location::current());

}  // namespace golden
