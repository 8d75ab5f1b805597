#pragma once
// Golden files written by the suite (GOLDEN_UPDATE): every check against a
// golden file records what the run gave, and a test that passes writes those
// files when it ends. Each test runs more than once, and a file is written
// only when every run gave the same. A file is rewritten only when what it
// says changes, and never in place, so that an interrupted update leaves it
// whole. A check shows each change and writes none; a review shows each one
// after the run and writes those the person accepts.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "harness/base/host.hpp"
#include "harness/base/test_entry.hpp"
#include "platform/base/error.hpp"
#include "suite_variables.hpp"

namespace golden {

// GOLDEN_UPDATE: off, writing, checking or reviewing what would be written.
UpdateMode update_mode();
// How many times an update runs each test (GOLDEN_UPDATE_RUNS, else 2).
std::size_t update_runs();
// The only golden files an update writes (GOLDEN_UPDATE_FILES), as names in
// the golden folder; nothing when every file is to be written.
std::optional<std::set<std::string>> update_files();

// The suite's check of a run (harness::RunCheck), made before any test runs:
// an update with DREL_BINARY naming another tool than the default one is
// refused, since the pipeline tests always run the default one and the golden
// files would describe two tools; so is a review whose standard input is not
// a terminal, and a count of runs that is not a positive integer.
[[nodiscard]] platform::Status check_update();
// The same check, with the answer to whether standard input is a terminal.
[[nodiscard]] platform::Status check_update_for(bool stdin_is_terminal);

// One file of the golden folder, as a passing test will write it.
struct GoldenWrite {
    std::string file;  // its name in the golden folder
    std::string content;
    bool exit_code = false;  // the same value, however written, is no change
};

// "<decimal>\n", as an exit-code file holds it.
std::string exit_code_text(std::int32_t code);

// Whether the two contents of the file say the same (an exit code by value).
bool says_the_same(std::string_view old, const GoldenWrite& write);
// Whether the file says something else than this, or is not there.
bool would_change(const std::filesystem::path& path, const GoldenWrite& write);
// Writes the file unless it already says this: the bytes go to a new file
// in the same folder, which then replaces it. True when it was written.
[[nodiscard]] platform::Result<bool> write_golden_file(const std::filesystem::path& path,
                                                       const GoldenWrite& write);

// How a change of a golden file is shown: a line that names the file and the
// test, then the line diff of the file (-) against what the test gave (+),
// bounded as a failure's diff is. `old`: nothing when there is no file yet.
std::string change_shown(const GoldenWrite& write, const std::optional<std::string>& old,
                         std::string_view test);

// What the runs of one test gave for a file, where they differ: the values
// in the order of the runs, "0, then 1". Nothing when every run gave the same
// (a file that one run did not check differs).
std::optional<std::string> unstable_values(std::span<const std::optional<GoldenWrite>> runs);

// What this process's update saw, for the lines that end the run.
void note_test_ran(std::string test);
// A file rewritten.
void note_updated(std::string file);
// A change not written (checking, waiting for the review, or not named by
// GOLDEN_UPDATE_FILES).
void note_change(GoldenWrite write, std::optional<std::string> old, std::string test);
// A test whose files were not written because it failed.
void note_not_updated(std::string test);
// A test whose runs gave different values (unstable_values).
void note_unstable(std::string test, std::string values);

// The person's answer to a review's prompt: a line, or nothing at the end
// of the input.
using ReadAnswer = std::function<std::optional<std::string>()>;

// The end of a run that updated golden files, after the report: reviews the
// changes (`answer` reads the person's answers), then writes on standard
// error, a line each, what was written, what would be, which tests were
// unstable or failed, and, when every test of `registry` ran and passed, the
// golden files none of them used (removed when GOLDEN_REMOVE_UNUSED asks).
// The run's status: `status`, or 101 when a check found a change or an
// unused file, or an output was unstable.
int finish_update(int status, std::span<const harness::TestEntry> registry, harness::Host& host,
                  const ReadAnswer& answer);

}  // namespace golden
