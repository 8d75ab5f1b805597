#include "platform/text/text_diff.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "platform/text/text.hpp"

namespace platform {

namespace {

constexpr std::string_view no_line_feed_mark = "\\ no line feed at the end";

// Beyond this many removed and added lines in the part between the common
// start and end, the diff gives up on being shortest: the search costs about
// its square in memory.
constexpr std::ptrdiff_t max_search_distance = 1000;

std::string count_of(std::size_t n, std::string_view thing) {
    return std::to_string(n) + " " + std::string(thing) + (n == 1 ? "" : "s");
}

std::string hex_escape(std::uint32_t value, bool byte) {
    constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    do {
        hex.insert(hex.begin(), digits[value % 16]);
        value /= 16;
    } while (value != 0);
    if (byte) return "\\x" + std::string(2 - std::min<std::size_t>(hex.size(), 2), '0') + hex;
    return "\\u{" + std::string(4 - std::min<std::size_t>(hex.size(), 4), '0') + hex + "}";
}

// The length of the UTF-8 sequence that `lead` begins, 0 when no sequence
// begins with it.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Characters that print nothing, or reorder or break the text around them:
// a line that holds one would look like a line that does not.
bool invisible(char32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0xAD || cp == 0x061C || cp == 0x180E ||
           (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) ||
           (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE ||
           (cp >= 0xE0000 && cp <= 0xE007F);
}

std::string_view body(std::string_view line) {
    return line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
}

// The line as a report shows it, the mark after it when it has no line feed.
void add_line(std::vector<std::string>& out, std::string_view prefix, std::string_view line,
              std::size_t width) {
    out.push_back(std::string(prefix) + visible_line(body(line), width));
    if (!line.ends_with('\n')) out.emplace_back(no_line_feed_mark);
}

// One side as text: its first lines, then how many more there are, found
// without splitting the whole side.
void add_side(std::vector<std::string>& out, std::string_view name, std::string_view bytes,
              const DiffLimits& limits) {
    if (bytes.empty()) {
        out.push_back(std::string(name) + " as text: (empty)");
        return;
    }
    out.push_back(std::string(name) + " as text:");
    std::size_t shown = 0;
    while (shown < limits.text_lines && !bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view line = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1);
        add_line(out, body(line).empty() ? "|" : "| ", line, limits.line_width);
        bytes.remove_prefix(line.size());
        ++shown;
    }
    if (!bytes.empty()) out.push_back("... and " + count_of(count_lines(bytes), "more line"));
}

// The start of the line that holds the byte at `pos`.
std::size_t line_start(std::string_view text, std::size_t pos) {
    if (pos == 0) return 0;
    const std::size_t feed = text.rfind('\n', pos - 1);
    return feed == std::string_view::npos ? 0 : feed + 1;
}

// The end of the line that begins at `pos` (one past its line feed).
std::size_t line_end(std::string_view text, std::size_t pos) {
    const std::size_t feed = text.find('\n', pos);
    return feed == std::string_view::npos ? text.size() : feed + 1;
}

// The part of both sides the diff reads: from `context` lines before the
// line where they first differ to `context` lines after the last
// difference, each side cut after `window` bytes (at a line's end).
struct DiffWindow {
    std::size_t first_line = 0;  // lines before it, the same on both sides
    std::string_view expected, actual;
    std::size_t expected_rest = 0, actual_rest = 0;  // bytes of a cut side left unread
};

DiffWindow diff_window(std::string_view actual, std::string_view expected, const DiffLimits& limits) {
    const std::size_t shorter = std::min(actual.size(), expected.size());
    const std::size_t common = static_cast<std::size_t>(
        std::mismatch(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(shorter), actual.begin())
            .first -
        expected.begin());
    const std::size_t first_change = line_start(expected, common);
    std::size_t start = first_change;
    for (std::size_t i = 0; i < limits.context && start > 0; ++i) start = line_start(expected, start - 1);

    // The common end, from the start of a line within it.
    std::size_t tail = 0;
    while (tail < shorter - common && expected[expected.size() - 1 - tail] == actual[actual.size() - 1 - tail])
        ++tail;
    if (tail > 0) {
        const std::size_t feed = expected.find('\n', expected.size() - tail);
        tail = feed == std::string_view::npos ? 0 : expected.size() - (feed + 1);
    }
    const std::size_t expected_end = expected.size() - tail;
    const std::size_t actual_end = actual.size() - tail;

    DiffWindow w;
    w.first_line = static_cast<std::size_t>(std::count(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
    // The window counts from the line of the first change, after the context
    // before it; it holds whole lines, that line at least.
    const std::size_t before = first_change - start;
    const auto cut = [&](std::string_view middle, std::size_t& rest) {
        if (middle.size() <= before + limits.window) return middle;
        std::size_t end = limits.window == 0 ? std::string_view::npos : middle.rfind('\n', before + limits.window - 1);
        end = end == std::string_view::npos || end < before ? line_end(middle, before) : end + 1;
        rest = middle.size() - end;
        return middle.substr(0, end);
    };
    w.expected = cut(expected.substr(start, expected_end - start), w.expected_rest);
    w.actual = cut(actual.substr(start, actual_end - start), w.actual_rest);
    if (w.expected_rest == 0 && w.actual_rest == 0) {
        // The context after the last difference, from the common end.
        std::size_t end = expected_end;
        for (std::size_t i = 0; i < limits.context && end < expected.size(); ++i) end = line_end(expected, end);
        w.expected = expected.substr(start, end - start);
        w.actual = actual.substr(start, actual_end + (end - expected_end) - start);
    }
    return w;
}

using Ids = std::vector<std::uint32_t>;

// The edits between two sequences with the greedy search for a shortest path
// through the edit graph, or nothing when more than `max_search_distance`
// edits are needed. x counts lines of `a` (expected), y lines of `b`.
std::optional<std::vector<LineEdit>> shortest_edits(const Ids& a, const Ids& b) {
    const auto n = static_cast<std::ptrdiff_t>(a.size());
    const auto m = static_cast<std::ptrdiff_t>(b.size());
    const std::ptrdiff_t limit = std::min(n + m, max_search_distance);
    const std::ptrdiff_t offset = limit + 1;
    // v[offset + k]: the furthest x reached so far on diagonal k = x - y.
    std::vector<std::ptrdiff_t> v(static_cast<std::size_t>(2 * offset + 1), 0);
    // trace[d]: v for diagonals -d-1 .. d+1 as it was before step d.
    std::vector<std::vector<std::ptrdiff_t>> trace;
    const auto down_from_above = [](const auto& at, std::ptrdiff_t k, std::ptrdiff_t d) {
        return k == -d || (k != d && at(k - 1) < at(k + 1));
    };
    for (std::ptrdiff_t d = 0; d <= limit; ++d) {
        trace.emplace_back(v.begin() + (offset - d - 1), v.begin() + (offset + d + 2));
        const auto at = [&](std::ptrdiff_t k) { return v[static_cast<std::size_t>(offset + k)]; };
        for (std::ptrdiff_t k = -d; k <= d; k += 2) {
            std::ptrdiff_t x = down_from_above(at, k, d) ? at(k + 1) : at(k - 1) + 1;
            std::ptrdiff_t y = x - k;
            while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
                ++x;
                ++y;
            }
            v[static_cast<std::size_t>(offset + k)] = x;
            if (x != n || y != m) continue;
            // Walk back from the end, step by step.
            std::vector<LineEdit> edits;
            for (std::ptrdiff_t step = d; step > 0; --step) {
                const auto& was = trace[static_cast<std::size_t>(step)];
                const auto before = [&](std::ptrdiff_t kk) { return was[static_cast<std::size_t>(kk + step + 1)]; };
                const std::ptrdiff_t here = x - y;
                const std::ptrdiff_t from = down_from_above(before, here, step) ? here + 1 : here - 1;
                const std::ptrdiff_t from_x = before(from);
                const std::ptrdiff_t from_y = from_x - from;
                for (; x > from_x && y > from_y; --x, --y) edits.push_back(LineEdit::same);
                edits.push_back(x == from_x ? LineEdit::added : LineEdit::removed);
                x = from_x;
                y = from_y;
            }
            for (; x > 0; --x) edits.push_back(LineEdit::same);
            std::reverse(edits.begin(), edits.end());
            return edits;
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::size_t length = end == std::string_view::npos ? bytes.size() : end + 1;
        lines.push_back(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return lines;
}

std::size_t count_lines(std::string_view bytes) {
    const auto feeds = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    return feeds + (bytes.empty() || bytes.ends_with('\n') ? 0 : 1);
}

std::string visible_line(std::string_view line, std::size_t width) {
    std::string out;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < line.size(); ++shown) {
        if (shown == width) {
            out += "... (" + count_of(line.size() - i, "more byte") + ")";
            break;
        }
        const auto lead = static_cast<unsigned char>(line[i]);
        std::size_t length = sequence_length(lead);
        if (length == 1) {
            switch (lead) {
                case '\\': out += "\\\\"; break;
                case '\0': out += "\\0"; break;
                case '\t': out += "\\t"; break;
                case '\r': out += "\\r"; break;
                case '\n': out += "\\n"; break;
                default:
                    if (lead < 0x20 || lead == 0x7F) out += hex_escape(lead, true);
                    else out += static_cast<char>(lead);
            }
        } else if (const std::string_view piece = line.substr(i, length);
                   length > 1 && piece.size() == length && platform::is_valid_utf8(piece)) {
            const char32_t cp = platform::utf8_to_code_points(piece).front();
            if (invisible(cp)) out += hex_escape(cp, false);
            else out += piece;
        } else {
            out += hex_escape(lead, true);
            length = 1;
        }
        i += length;
    }
    return out;
}

std::vector<DiffLine> diff_lines(std::span<const std::string_view> expected,
                                 std::span<const std::string_view> actual) {
    // The common start and end need no search.
    std::size_t head = 0;
    while (head < expected.size() && head < actual.size() && expected[head] == actual[head]) ++head;
    std::size_t tail = 0;
    while (tail < expected.size() - head && tail < actual.size() - head &&
           expected[expected.size() - 1 - tail] == actual[actual.size() - 1 - tail])
        ++tail;

    // Lines compared by number: equal lines, equal numbers.
    std::unordered_map<std::string_view, std::uint32_t> numbers;
    const auto numbered = [&](std::span<const std::string_view> lines) {
        Ids ids;
        ids.reserve(lines.size());
        for (const std::string_view line : lines)
            ids.push_back(numbers.try_emplace(line, static_cast<std::uint32_t>(numbers.size())).first->second);
        return ids;
    };
    const Ids a = numbered(expected.subspan(head, expected.size() - head - tail));
    const Ids b = numbered(actual.subspan(head, actual.size() - head - tail));
    std::vector<LineEdit> middle;
    if (auto found = shortest_edits(a, b)) {
        middle = std::move(*found);
    } else {
        middle.assign(a.size(), LineEdit::removed);
        middle.insert(middle.end(), b.size(), LineEdit::added);
    }

    std::vector<LineEdit> edits(head, LineEdit::same);
    edits.insert(edits.end(), middle.begin(), middle.end());
    edits.insert(edits.end(), tail, LineEdit::same);
    // Each run of changes: its removed lines, then its added ones.
    for (auto run = edits.begin(); run != edits.end();) {
        const auto end = std::find(run, edits.end(), LineEdit::same);
        std::stable_partition(run, end, [](LineEdit e) { return e == LineEdit::removed; });
        run = end == edits.end() ? end : end + 1;
    }

    std::vector<DiffLine> lines;
    lines.reserve(edits.size());
    std::size_t x = 0, y = 0;
    for (const LineEdit e : edits) {
        lines.push_back({e, x, y});
        if (e != LineEdit::added) ++x;
        if (e != LineEdit::removed) ++y;
    }
    return lines;
}

std::vector<Hunk> group_hunks(std::span<const DiffLine> edits, const DiffLimits& limits) {
    const auto changed = [&](std::size_t i) { return edits[i].edit != LineEdit::same; };
    std::vector<Hunk> hunks;
    std::size_t shown = 0;
    std::size_t i = 0;
    std::size_t hunk_end = 0;
    while (shown < limits.changed_lines) {
        while (i < edits.size() && !changed(i)) ++i;
        if (i == edits.size()) break;
        const std::size_t begin = std::max(hunk_end, i - std::min(i, limits.context));
        std::size_t last = i;
        std::size_t j = i;
        for (; j < edits.size(); ++j) {
            if (changed(j)) {
                if (shown == limits.changed_lines) break;
                ++shown;
                last = j;
            } else if (j - last > 2 * limits.context) {
                break;
            }
        }
        const std::size_t end = std::min(last + 1 + limits.context, j);
        hunks.push_back({begin, end});
        i = hunk_end = end;
    }
    return hunks;
}

namespace {

// The diff of the window: its hunks, how many changes they leave out, and
// what of the sides it did not read.
void add_diff(std::vector<std::string>& out, std::string_view actual, std::string_view expected,
              const DiffLimits& limits) {
    const DiffWindow w = diff_window(actual, expected, limits);
    const std::vector<std::string_view> expected_lines = split_lines(w.expected);
    const std::vector<std::string_view> actual_lines = split_lines(w.actual);
    const std::vector<DiffLine> edits = diff_lines(expected_lines, actual_lines);
    const auto is_change = [](const DiffLine& l) { return l.edit != LineEdit::same; };
    const auto total = static_cast<std::size_t>(std::count_if(edits.begin(), edits.end(), is_change));
    out.emplace_back(total == 0 ? "diff (-expected +actual): none" : "diff (-expected +actual):");

    std::size_t shown = 0;
    for (const Hunk& hunk : group_hunks(edits, limits)) {
        std::size_t expected_count = 0, actual_count = 0;
        for (std::size_t k = hunk.begin; k < hunk.end; ++k) {
            if (edits[k].edit != LineEdit::added) ++expected_count;
            if (edits[k].edit != LineEdit::removed) ++actual_count;
            if (is_change(edits[k])) ++shown;
        }
        const auto range = [&](std::size_t start, std::size_t count) {
            start += w.first_line;
            return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
        };
        out.push_back("@@ -" + range(edits[hunk.begin].expected, expected_count) + " +" +
                      range(edits[hunk.begin].actual, actual_count) + " @@");
        for (std::size_t k = hunk.begin; k < hunk.end; ++k) {
            const DiffLine& l = edits[k];
            const std::string_view line =
                l.edit == LineEdit::added ? actual_lines[l.actual] : expected_lines[l.expected];
            add_line(out, std::string(1, static_cast<char>(l.edit)), line, limits.line_width);
        }
    }
    if (shown < total) out.push_back("... and " + count_of(total - shown, "more changed line"));
    if (w.expected_rest != 0 || w.actual_rest != 0) {
        std::string unread;
        if (w.expected_rest != 0) unread = count_of(w.expected_rest, "more byte") + " of expected";
        if (w.actual_rest != 0)
            unread += (unread.empty() ? "" : " and ") + count_of(w.actual_rest, "more byte") + " of actual";
        out.push_back("... the diff reads " + std::to_string(limits.window) +
                      " bytes from where the sides differ; not compared: " + unread);
    }
}

}  // namespace

namespace {

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

}  // namespace

std::string text_difference(std::string_view actual, std::string_view expected,
                            const DiffLimits& limits) {
    std::vector<std::string> out;
    add_side(out, "actual", actual, limits);
    add_side(out, "expected", expected, limits);
    add_diff(out, actual, expected, limits);
    return joined(out);
}

std::string line_diff(std::string_view actual, std::string_view expected, const DiffLimits& limits) {
    std::vector<std::string> out;
    add_diff(out, actual, expected, limits);
    return joined(out);
}

std::size_t first_differing_line(std::string_view a, std::string_view b) {
    const auto differ = std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first;
    return static_cast<std::size_t>(std::count(a.begin(), differ, '\n')) + 1;
}

}  // namespace platform
