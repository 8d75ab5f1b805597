#pragma once
// The files a failed test keeps (GOLDEN_ARTIFACTS, or Bazel's folder for a
// test's outputs): in <folder>/<test name>/, each run it made in order
// (run-1/, run-2/, ...: command.txt, status.txt, stdout, stderr, or error.txt
// for a run that could not be made, and home/, its sandbox home as it was
// just before the run), report.txt, home/ with what its sandbox home held
// when it ended, and left_out.txt for what it does not hold.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "golden/kept_place.hpp"
#include "golden/recorded_run.hpp"

namespace golden {

// A file the test keeps besides its runs: its path in the test's folder,
// with "/" between folders, and its bytes.
struct KeptFile {
    std::string path;
    platform::CapturedStream bytes;
};

// Both sides of a failed comparison as a line of the failure names them in
// the kept files; `corrected`, once kept, when one of them is not there whole.
struct KeptSides {
    std::string actual_at;
    std::string expected_at;
    std::string corrected = {};
    // "both sides whole in the kept files: <actual> (actual), <expected> (expected)"
    std::string line() const;
};

// Puts each corrected line of `sides` in place of the line it corrects.
void correct_sides(std::string& report, std::span<const KeptSides> sides);

// How much of a test's sandbox homes its folder keeps, all of them together:
// bytes of file data (a sparse file's holes stay holes and cost nothing) and
// entries. The runs' output and the compared sides are always kept whole.
inline constexpr std::uint64_t kept_home_bytes = 64 * 1024 * 1024;
inline constexpr std::uint64_t kept_home_entries = 10'000;

// Replaces the test's folder in `place` with its files: report.txt first,
// ending with a line that says the keeping did not end, so that a folder a
// kill or a full disk cut short says so; then the runs, the files, the homes
// (links kept as links, within the budget above), the home before each run
// (whole or not at all, within what the budget has left) and left_out.txt, which
// names each entry not kept and why; last report.txt again, ending with the
// line that says where the files are: "kept in", or "partly kept in" with
// the first error and the entry it concerns. The same line, naming the
// folder as `place` shows it, is given back (with its line end) for the
// console's report; "not kept in" when the folder could not be made.
// A file that could not be written whole is removed, so that no part of
// it passes for all of it (and a full disk gets back its room); it is named
// in left_out.txt and in the last line, and each line of `sides` naming it
// is corrected, in report.txt and in `sides`. When left_out.txt cannot be
// written either, the last line says so.
std::string write_kept_files(const KeptPlace& place, std::string_view test_name, std::span<const RecordedRun> runs,
                             std::span<const std::filesystem::path> homes, std::span<const KeptFile> files,
                             std::string_view report, std::span<KeptSides> sides = {});

}  // namespace golden
