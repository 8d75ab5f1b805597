#pragma once
// Golden files written by the suite (GOLDEN_UPDATE): every check against a
// golden file records what the run gave, and a test that passes writes those
// files when it ends. A file is rewritten only when what it says changes, and
// never in place, so that an interrupted update leaves it whole.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/error.hpp"
#include "suite_variables.hpp"

namespace golden {

// GOLDEN_UPDATE: off, writing, or checking what would be written.
UpdateMode update_mode();

// The suite's check of a run (harness::RunCheck): an update with DREL_BINARY
// naming another tool than the default one is refused, since the pipeline
// tests always run the default one and the golden files would describe two
// tools.
[[nodiscard]] platform::Status check_update();

// One file of the golden folder, as a passing test will write it.
struct GoldenWrite {
    std::string file;  // its name in the golden folder
    std::string content;
    bool exit_code = false;  // the same value, however written, is no change
};

// "<decimal>\n", as an exit-code file holds it.
std::string exit_code_text(std::int32_t code);

// Whether the file says something else than this, or is not there.
bool would_change(const std::filesystem::path& path, const GoldenWrite& write);
// Writes the file unless it already says this: the bytes go to a new file
// in the same folder, which then replaces it. True when it was written.
[[nodiscard]] platform::Result<bool> write_golden_file(const std::filesystem::path& path,
                                                       const GoldenWrite& write);

// What this process's update did, for the lines that end the run: a file
// rewritten (or, checking, one that would be), and a test whose files were
// not written because it failed.
void note_updated(std::string file);
void note_not_updated(std::string test);
// "updated tests/golden/drel/<file>" ("would update ..." when checking) for
// each file in the order of their names, then "not updated: <test> (a check
// failed; see its report)" ("not checked: ..." when checking) for each test
// in the order of their names; a line each.
std::string update_lines();
// Whether a check of the golden files found one that would change.
bool golden_files_would_change();

}  // namespace golden
