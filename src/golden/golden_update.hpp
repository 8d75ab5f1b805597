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

namespace golden {

// Whether GOLDEN_UPDATE is on, by the rule for switches.
bool update_mode();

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

// Writes the file unless it already says this: the bytes go to a new file
// in the same folder, which then replaces it. True when it was written.
[[nodiscard]] platform::Result<bool> write_golden_file(const std::filesystem::path& path,
                                                       const GoldenWrite& write);

// The files this process has rewritten, for the lines that end the run.
void note_updated(std::string file);
// "updated tests/golden/drel/<file>\n" for each, in the order of their names.
std::string updated_lines();

}  // namespace golden
