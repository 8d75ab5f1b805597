#pragma once
// Two byte strings that should have been equal, shown as a person reads them:
// each side as text, and a line diff of the expected against the actual.
// Pure functions: they read their arguments and build text, nothing else.
// What they keep is bounded by the limits, not by the sizes of the sides, so
// a side of a gigabyte costs no more memory than one of a kilobyte.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// How much of a difference is shown, so that long outputs stay readable.
struct DiffLimits {
    std::size_t text_lines = 20;     // lines of each side shown as text
    std::size_t changed_lines = 20;  // removed and added lines shown in the diff
    std::size_t context = 2;         // unchanged lines shown around a change
    std::size_t line_width = 200;    // characters of a line, an escape counting as one
    // Bytes of each side the diff reads, from the line where the sides first
    // differ (with its context); the rest is said to be left out.
    std::size_t window = 64 * 1024;
};

// The lines of `bytes`, each with its line feed; the last one lacks it when
// the bytes do not end with one. No bytes, no lines.
std::vector<std::string_view> split_lines(std::string_view bytes);
// How many lines split_lines would give.
std::size_t count_lines(std::string_view bytes);

// One line (without its line feed) as visible text: valid UTF-8 stays as it
// is; a backslash, control characters, invisible format characters and bytes
// that are not UTF-8 become escapes (\\, \0, \t, \r, \xNN for a byte or a
// C0 control, \u{NNNN} for other characters). After `width` characters the
// rest is left out and its length in bytes said.
std::string visible_line(std::string_view line, std::size_t width);

enum class LineEdit : char { same = ' ', removed = '-', added = '+' };

// One line of a diff: what happens to it, and how many lines of each side
// come before it (its own index on the side it belongs to).
struct DiffLine {
    LineEdit edit;
    std::size_t expected;
    std::size_t actual;
};

// A shortest line diff that turns `expected` into `actual`, every line of both
// in order; within a run of changes the removed lines come first. When the
// two differ in very many places it may not be the shortest, but it is
// always a correct one.
std::vector<DiffLine> diff_lines(std::span<const std::string_view> expected,
                                 std::span<const std::string_view> actual);

// One stretch of a diff shown with its context: [begin, end) of its lines.
struct Hunk {
    std::size_t begin;
    std::size_t end;
};

// The hunks that show the first `changed_lines` changes of `edits`: each
// change with `context` unchanged lines around it, joined with the next
// change when their context would meet, the last cut where the budget ends.
std::vector<Hunk> group_hunks(std::span<const DiffLine> edits, const DiffLimits& limits);

// What an equality failure of two byte strings shows after their byte lists:
// the actual side as text, the expected side as text, then the diff with
// "-" for expected and "+" for actual lines, each part bounded by `limits`.
// Lines joined by line feeds, with none after the last.
std::string text_difference(std::string_view actual, std::string_view expected,
                            const DiffLimits& limits = {});
// The diff part alone: its heading line, the hunks and what they leave out.
std::string line_diff(std::string_view actual, std::string_view expected, const DiffLimits& limits = {});

// The line, counted from 1, that holds the first byte where the two differ
// (one side ending early counts as a difference).
std::size_t first_differing_line(std::string_view a, std::string_view b);

}  // namespace platform
