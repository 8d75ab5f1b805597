#include "golden/redaction.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/text/text_diff.hpp"

namespace golden {
namespace {

constexpr std::string_view any_text = "[..]";
constexpr std::string_view any_lines = "...";
// Past this many cells of golden lines by run lines, an update writes the
// run's text redacted instead of looking for the old lines that still match.
constexpr std::size_t update_cells_limit = std::size_t{4} << 20;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// A character that can be part of a file's name, where a path goes on.
bool in_name(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("_-.~+@%$*!?#&").find(c) != std::string_view::npos;
}

bool boundary_before(std::string_view text, std::size_t at) {
    return at == 0 || (!in_name(text[at - 1]) && !is_separator(text[at - 1]));
}

// A period that ends a sentence ends the path too.
bool boundary_after(std::string_view text, std::size_t at) {
    if (at == text.size() || is_separator(text[at]) || !in_name(text[at])) return true;
    return text[at] == '.' && (at + 1 == text.size() || !in_name(text[at + 1]));
}

// The value at `at`, its separators either slash, at a path boundary.
bool value_at(std::string_view text, std::size_t at, std::string_view value) {
    if (value.empty() || value.size() > text.size() - at) return false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char a = text[at + i], v = value[i];
        if (a != v && !(is_separator(a) && is_separator(v))) return false;
    }
    return boundary_before(text, at) && boundary_after(text, at + value.size());
}

struct Token {
    enum class Kind { literal, value, any } kind;
    std::string_view text;  // a literal's text, a value
};

std::vector<Token> tokens_of(std::string_view line, const Redactions& redactions) {
    std::vector<Token> tokens;
    std::size_t literal = 0;
    const auto flush = [&](std::size_t end) {
        if (end > literal) tokens.push_back({Token::Kind::literal, line.substr(literal, end - literal)});
    };
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] != '[') {
            ++i;
            continue;
        }
        if (line.substr(i).starts_with(any_text)) {
            flush(i);
            tokens.push_back({Token::Kind::any, {}});
            literal = i += any_text.size();
            continue;
        }
        const Placeholder* named = nullptr;
        for (const Placeholder& p : redactions)
            if (!p.value.empty() && line.substr(i).starts_with(p.name)) named = &p;
        if (named == nullptr) {
            ++i;
            continue;
        }
        flush(i);
        tokens.push_back({Token::Kind::value, named->value});
        literal = i += named->name.size();
    }
    flush(line.size());
    return tokens;
}

// Where the tokens, none of them "[..]", end when they match at `at`. The
// path that goes on after a placeholder takes either slash as well.
std::optional<std::size_t> segment_at(std::string_view text, std::size_t at, const std::vector<Token>& segment) {
    bool in_path = false;
    for (const Token& t : segment) {
        if (t.kind == Token::Kind::value) {
            if (!value_at(text, at, t.text)) return std::nullopt;
            at += t.text.size();
            in_path = true;
            continue;
        }
        if (t.text.size() > text.size() - at) return std::nullopt;
        for (const char g : t.text) {
            const char a = text[at++];
            in_path = in_path && (is_separator(g) || in_name(g));
            if (a != g && !(in_path && is_separator(g) && is_separator(a))) return std::nullopt;
        }
    }
    return at;
}

std::size_t segment_size(const std::vector<Token>& segment) {
    std::size_t n = 0;
    for (const Token& t : segment) n += t.text.size();
    return n;
}

// A line of golden text, read once: "...", or the segments of its tokens
// between its "[..]"s.
struct GoldenLine {
    std::string_view text;
    bool any_lines = false;
    std::vector<std::vector<Token>> segments;
};

bool is_any_lines(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    return line == any_lines;
}

std::vector<GoldenLine> golden_lines(std::string_view golden, const Redactions& redactions) {
    std::vector<GoldenLine> lines;
    for (const std::string_view text : platform::split_lines(golden)) {
        GoldenLine& line = lines.emplace_back(GoldenLine{text, is_any_lines(text), {{}}});
        for (const Token& t : tokens_of(text, redactions)) {
            if (t.kind == Token::Kind::any) line.segments.emplace_back();
            else line.segments.back().push_back(t);
        }
    }
    return lines;
}

bool line_matches(const GoldenLine& golden, std::string_view actual) {
    // A last line without its line feed matches only one without.
    if (golden.text.ends_with('\n') != actual.ends_with('\n')) return false;
    const auto& segments = golden.segments;
    if (segments.size() == 1) return segment_at(actual, 0, segments[0]) == actual.size();
    // Each segment has a fixed length, so taking the earliest place of each
    // middle one leaves the most room for the rest.
    auto at = segment_at(actual, 0, segments.front());
    if (!at) return false;
    std::size_t pos = *at;
    for (std::size_t s = 1; s + 1 < segments.size(); ++s) {
        std::optional<std::size_t> end;
        for (std::size_t q = pos; q + segment_size(segments[s]) <= actual.size() && !end; ++q)
            end = segment_at(actual, q, segments[s]);
        if (!end) return false;
        pos = *end;
    }
    const std::size_t last = segment_size(segments.back());
    if (last > actual.size() - pos) return false;
    return segment_at(actual, actual.size() - last, segments.back()) == actual.size();
}

}  // namespace

bool redacted_match(std::string_view golden, std::string_view actual, const Redactions& redactions) {
    const auto g = golden_lines(golden, redactions);
    const auto a = platform::split_lines(actual);
    // "..." is to lines what "*" is to characters in a glob: each other line
    // matches exactly one, so going back to the latest "..." is enough.
    std::size_t gi = 0, ai = 0;
    std::optional<std::size_t> star;
    std::size_t star_ai = 0;
    while (ai < a.size()) {
        if (gi < g.size() && g[gi].any_lines) {
            star = gi++;
            star_ai = ai;
        } else if (gi < g.size() && line_matches(g[gi], a[ai])) {
            ++gi;
            ++ai;
        } else if (star) {
            gi = *star + 1;
            ai = ++star_ai;
        } else {
            return false;
        }
    }
    while (gi < g.size() && g[gi].any_lines) ++gi;
    return gi == g.size();
}

std::string redact(std::string_view actual, const Redactions& redactions) {
    std::vector<const Placeholder*> longest_first;
    for (const Placeholder& p : redactions)
        if (!p.value.empty()) longest_first.push_back(&p);
    std::stable_sort(longest_first.begin(), longest_first.end(),
                     [](const Placeholder* a, const Placeholder* b) { return a->value.size() > b->value.size(); });
    std::string text;
    text.reserve(actual.size());
    for (std::size_t i = 0; i < actual.size();) {
        const auto found = std::find_if(longest_first.begin(), longest_first.end(),
                                        [&](const Placeholder* p) { return value_at(actual, i, p->value); });
        if (found == longest_first.end()) {
            text += actual[i++];
            continue;
        }
        text += (*found)->name;
        i += (*found)->value.size();
        // The rest of the path with forward slashes, as on every system.
        for (; i < actual.size() && (is_separator(actual[i]) || in_name(actual[i])); ++i)
            text += is_separator(actual[i]) ? '/' : actual[i];
    }
    return text;
}

std::string updated_golden(std::string_view old_golden, std::string_view actual, const Redactions& redactions) {
    if (redacted_match(old_golden, actual, redactions)) return std::string(old_golden);
    const auto g = golden_lines(old_golden, redactions);
    const auto a = platform::split_lines(actual);
    const std::size_t n = g.size(), m = a.size();
    if ((n + 1) * (m + 1) > update_cells_limit) return redact(actual, redactions);

    // The best pairing of old lines with the run's, from (j, i) on: an old
    // line kept where it still matches counts 2, one replaced by a run's line
    // in its place 1 (so a changed line takes the place of the old one), a
    // line "..." kept counts 2 and covers the run's lines up to the latest
    // place that does as well.
    enum Move : std::uint8_t { keep, replace, write, drop, cover };
    const std::size_t width = m + 1;
    std::vector<std::int32_t> score((n + 1) * width, 0);
    std::vector<std::uint8_t> move((n + 1) * width, write);
    std::vector<std::uint32_t> covered((n + 1) * width, 0);  // for "...": where the next line starts
    const auto at = [&](std::size_t j, std::size_t i) { return j * width + i; };
    for (std::size_t j = n; j-- > 0;) {
        if (g[j].any_lines) {
            std::int32_t best = -1;
            std::size_t best_k = m;
            for (std::size_t i = m + 1; i-- > 0;) {
                if (score[at(j + 1, i)] > best) {
                    best = score[at(j + 1, i)];
                    best_k = i;
                }
                score[at(j, i)] = 2 + best;
                move[at(j, i)] = cover;
                covered[at(j, i)] = static_cast<std::uint32_t>(best_k);
            }
            continue;
        }
        score[at(j, m)] = score[at(j + 1, m)];
        move[at(j, m)] = drop;
        for (std::size_t i = m; i-- > 0;) {
            std::int32_t best = score[at(j, i + 1)];
            std::uint8_t chosen = write;
            if (score[at(j + 1, i)] > best) {
                best = score[at(j + 1, i)];
                chosen = drop;
            }
            if (1 + score[at(j + 1, i + 1)] >= best) {
                best = 1 + score[at(j + 1, i + 1)];
                chosen = replace;
            }
            if (2 + score[at(j + 1, i + 1)] > best && line_matches(g[j], a[i])) {
                best = 2 + score[at(j + 1, i + 1)];
                chosen = keep;
            }
            score[at(j, i)] = best;
            move[at(j, i)] = chosen;
        }
    }
    std::string text;
    std::size_t j = 0, i = 0;
    while (j < n || i < m) {
        if (j == n) {
            text += redact(a[i++], redactions);
            continue;
        }
        switch (move[at(j, i)]) {
            case keep: text += g[j++].text; ++i; break;
            case replace: text += redact(a[i++], redactions); ++j; break;
            case write: text += redact(a[i++], redactions); break;
            case drop: ++j; break;
            case cover:
                // After a last line without its line feed it could only
                // stand on that line: there it covers nothing, and goes.
                if (text.empty() || text.back() == '\n') text += g[j].text;
                i = covered[at(j, i)];
                ++j;
                break;
        }
    }
    return text;
}

}  // namespace golden
