#pragma once
// The checks of a test's judged run: against golden files, compared with the
// file or, while golden files are updated, recorded for it (test_record.hpp);
// and the marker the run leaves in the sandbox home. Each failure keeps its
// first lines as they always were and then says what a person needs to look
// further: the golden file, the command of the run and what it said, or what
// the home held.

#include <cstddef>
#include <source_location>
#include <string>
#include <string_view>

#include "golden_store.hpp"
#include "golden/redaction.hpp"
#include "platform/process/process.hpp"
#include "sandbox.hpp"

namespace golden {

// Lines of the run's standard error that an exit-code failure shows, its last ones.
inline constexpr std::size_t stderr_lines_shown = 10;
// Entries of the sandbox home that a missing marker's failure lists.
inline constexpr std::size_t home_entries_shown = 20;
// Bytes of a spilled stream past the golden file's size that its failure
// reads: more than the byte list, the text views and the diff's window show.
inline constexpr std::size_t report_excerpt_bytes = 1 << 20;

// "exit code mismatch for <case>", actual first, expected second; then the
// golden file, the run's command and the end of its standard error.
void expect_exit_code(std::string_view case_name, const platform::RunResult& run,
                      std::source_location where = std::source_location::current());
// Byte for byte, shown as byte lists, then as text and a line diff, and the
// golden file; sides too long to show whole go whole to the kept files. A
// stream that went on in a file is compared from there in chunks, and its
// failure shows its first report_excerpt_bytes past the golden file's size.
void expect_stdout(std::string_view case_name, const platform::CapturedStream& actual,
                   std::source_location where = std::source_location::current());
// The same for standard error, against "<case>.stderr".
void expect_stderr(std::string_view case_name, const platform::CapturedStream& actual,
                   std::source_location where = std::source_location::current());
// The same for any file of the golden folder.
void expect_golden_file(std::string file, const platform::CapturedStream& actual,
                        std::source_location where = std::source_location::current());
// Golden text compared through redactions (`what` names the text in the
// failure: "standard error of run 2"); the diff shows what an update would
// change, which writes the placeholders and keeps the wildcards that still match.
void expect_redacted(std::string file, std::string_view what, std::string_view actual,
                     const Redactions& redactions, std::source_location where = std::source_location::current());

// "assertion failed: <condition>" unless `relative` names an entry in the
// home; then where it was looked for and what the home held.
void expect_in_home(const SandboxHome& home, std::string_view relative, std::string_view condition,
                    std::source_location where = std::source_location::current());

// The last lines of a stream as the text view shows them, each after "| ",
// under a line that says how many of how many they are.
std::string stream_tail(std::string_view name, std::string_view bytes, std::size_t lines);
// The same for a captured stream; one that went on in a file is counted in
// chunks and its last report_excerpt_bytes read.
std::string stream_tail(std::string_view name, const platform::CapturedStream& stream, std::size_t lines);
// Entries under `folder`, relative and in byte order, folders ending in "/"
// and links shown with their target, at most `shown` of them.
std::string folder_listing(const std::filesystem::path& folder, std::size_t shown);

}  // namespace golden

// The marker check of a test: the condition as its failure names it.
#define GOLDEN_ASSERT_IN_HOME(home, relative) \
    ::golden::expect_in_home(home, relative, "platform::path_exists(" #home ".path() / " #relative ")")
