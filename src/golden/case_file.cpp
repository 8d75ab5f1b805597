/*
 * Turns the text of a case into checked steps in two passes. Parser::line_of first reads the lines
 * in order and keeps a raw step for each, whatever system it is for, numbering the runs as it
 * goes. parse_case then drops the steps of the other system, hands each stdin to the run after it
 * and names the golden files. Because numbering comes before dropping, a run has the same number
 * on both systems. A broken rule in either pass throws Failed, which parse_case catches and
 * returns as the error of the CaseFile, without steps.
 */
#include "golden/case_file.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/system/system.hpp"

namespace golden {
namespace {

using Kind = CaseStep::Kind;

struct Directive {
    std::string_view word;
    Kind kind;
};

// The order here is only the order in which the message for an unknown directive lists the words;
// the lookup goes by word.
constexpr std::array<Directive, 12> directives = {{
    {"run", Kind::run},
    {"pipe", Kind::pipe},
    {"env", Kind::env},
    {"unset", Kind::unset},
    {"file", Kind::file},
    {"exit", Kind::exit_code},
    {"stdout", Kind::stdout_all},
    {"stderr", Kind::stderr_all},
    {"stderr-has", Kind::stderr_has},
    {"exists", Kind::exists},
    {"missing", Kind::missing},
    {"contents", Kind::contents},
}};

// Directives that are no step of their own.
constexpr std::string_view stdin_word = "stdin";
constexpr std::string_view systems_word = "systems";

std::string expected_directives() {
    std::string list;
    for (const Directive& d : directives) list += std::string(d.word) + ", ";
    return list + std::string(stdin_word) + ", " + std::string(systems_word);
}

// Relies on the order of CaseStep::Kind, where exit_code is the first check and no later kind is
// anything else. A new kind that is no check has to stand before exit_code.
bool is_check(Kind kind) { return kind >= Kind::exit_code; }

std::optional<CaseSystem> system_named(std::string_view name) {
    if (name == "linux") return CaseSystem::on_linux;
    if (name == "windows") return CaseSystem::on_windows;
    return std::nullopt;
}

// Carries an error out of nested parsing calls to the one handler in parse_case, so the functions
// between need no error results.
struct Failed {
    CaseError error;
};

[[noreturn]] void fail_at(unsigned line, std::string message) { throw Failed{{line, std::move(message)}}; }

// Words split at blanks; 'single quotes' hold blanks, and '' within them a quote.
struct Word {
    std::string text;
    // Set when any part of the word stood in quotes. text_of needs it to tell '<<END' as plain
    // text from <<END as the start of a block.
    bool quoted = false;
};

// Quoted and bare parts that touch form one word: a'b c'd gives "ab cd". 'it''s' gives "it's", and
// '' alone gives an empty word, which is still counted as a word.
std::vector<Word> words_of(std::string_view line, unsigned number) {
    std::vector<Word> words;
    std::size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // Checked after the blanks are skipped, so blanks at the end of a line add no empty word.
        if (i == line.size()) return words;
        Word word;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            if (line[i] != '\'') {
                word.text += line[i++];
                continue;
            }
            word.quoted = true;
            for (++i;; ++i) {
                // Tested before line[i] is read, since the index may have just moved past the last
                // character.
                if (i == line.size()) fail_at(number, "a quote that does not end on its line; expected a closing '");
                if (line[i] != '\'') {
                    word.text += line[i];
                } else if (i + 1 < line.size() && line[i + 1] == '\'') {
                    word.text += '\'';
                    ++i;
                } else {
                    // Steps over the closing quote before leaving, so the outer loop goes on with
                    // whatever touches it as part of the same word.
                    ++i;
                    break;
                }
            }
        }
        words.push_back(std::move(word));
    }
}

// Letters, digits and '_', not starting with a digit: a name every system
// and shell takes as it is.
bool is_variable_name(std::string_view name) {
    return !name.empty() && !(name[0] >= '0' && name[0] <= '9') &&
           name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") ==
               std::string_view::npos;
}

// A path within the home: relative, forward slashes, no "..".
std::string home_path(const std::string& path, unsigned line) {
    // Leaves by the throw in fail_at, so each check below can count on the ones before it; front()
    // is reached only with a path that is not empty.
    const auto bad = [&](std::string_view why) {
        fail_at(line, "the path '" + path + "' " + std::string(why) +
                          "; expected a path within the home, relative, with forward slashes");
    };
    if (path.empty()) bad("is empty");
    if (path.front() == '/') bad("is absolute");
    if (path.find_first_of("\\:") != std::string::npos) bad("holds a backslash or a colon");
    std::size_t start = 0;
    // Compares whole parts, so "a/../b" is refused while "a..b" passes. With <= a path ending in
    // '/' gets one more round with an empty part, after which start is size + 1 and the loop ends.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view part(path.data() + start, end - start);
        if (part == "..") bad("goes up out of the home");
        start = end + 1;
    }
    return path;
}

struct RawStep {
    CaseStep step;
    std::optional<CaseSystem> only;
    // Has to be tested before step.kind: a stdin line sets no kind, and the zero value it keeps is
    // the same as Kind::run.
    bool is_stdin = false;
};

struct Parser {
    std::vector<std::string_view> lines;
    // Index of the first line not yet read. block moves it on, which keeps the lines of a text
    // from being read as directives.
    std::size_t next = 0;
    std::vector<RawStep> raw;
    CaseFile file;
    bool systems_seen = false;
    unsigned runs = 0;

    // The lines after a "<<END" up to the line END, each with its line feed.
    std::string block(const std::string& end, unsigned line) {
        // The end line must match exactly: an indented END is part of the text. The lines "a",
        // "b", "END" give "a\nb\n", and an END right away gives an empty text.
        std::string text;
        while (next < lines.size()) {
            const std::string_view l = lines[next++];
            if (l == end) return text;
            text += std::string(l) + "\n";
        }
        fail_at(line, "the text begun with <<" + end + " has no line " + end + " that ends it");
    }

    // The one text a directive takes: a word, or a block.
    std::string text_of(const Word& word, unsigned line) {
        if (!word.quoted && word.text.starts_with("<<")) {
            const std::string end = word.text.substr(2);
            // An empty end word would make the first blank line end the text.
            if (end.empty()) fail_at(line, "<< without a word; expected <<END and the text's lines, then END");
            return block(end, line);
        }
        return word.text;
    }

    void count(const std::vector<Word>& words, std::size_t want, std::string_view what, unsigned line) {
        // The directive itself is not counted, so words.size() is 2 when one word was given.
        // Callers index words[1] and beyond only after this check.
        if (words.size() - 1 != want)
            fail_at(line, words[0].text + " takes " + std::string(what) + "; got " +
                              std::to_string(words.size() - 1) + (words.size() == 2 ? " word" : " words"));
    }

    void line_of(std::string_view text, unsigned number) {
        std::optional<CaseSystem> only;
        // parse_case has already cut the blanks in front, so a condition is recognised at the
        // first character.
        if (text.starts_with('[')) {
            const std::size_t close = text.find(']');
            const std::string_view tag =
                close == std::string_view::npos ? text : text.substr(1, close - 1);
            only = system_named(tag);
            if (!only || close == std::string_view::npos)
                fail_at(number, "unknown condition '" + std::string(text.substr(0, close + 1)) +
                                    "'; expected [linux] or [windows]");
            // Removes the bracket too: "[linux] run x" leaves " run x", and words_of skips the
            // blank.
            text.remove_prefix(close + 1);
        }
        std::vector<Word> words = words_of(text, number);
        // Only a condition can lead here, since parse_case passes on no blank line.
        if (words.empty()) fail_at(number, "a condition with no directive after it");
        const std::string& head = words[0].text;
        if (head == systems_word) {
            // A condition is refused here because the line itself says which systems the case is
            // for.
            if (only || systems_seen) fail_at(number, "systems is said once, for every system");
            if (words.size() < 2) fail_at(number, "systems takes linux, windows or both");
            for (std::size_t i = 1; i < words.size(); ++i) {
                const auto system = system_named(words[i].text);
                if (!system) fail_at(number, "unknown system '" + words[i].text + "'; expected linux or windows");
                file.systems.push_back(*system);
            }
            systems_seen = true;
            return;
        }
        RawStep r{{}, only};
        CaseStep& s = r.step;
        s.line = number;
        if (head == stdin_word) {
            count(words, 1, "one text (a quoted word, or <<END and lines)", number);
            r.is_stdin = true;
            s.text = text_of(words[1], number);
            // Kept in its place among the steps, because the second pass gives it to the next run
            // that remains on the system.
            raw.push_back(std::move(r));
            return;
        }
        const auto d = std::find_if(directives.begin(), directives.end(),
                                    [&](const Directive& d) { return d.word == head; });
        if (d == directives.end())
            fail_at(number, "unknown directive '" + head + "'; expected one of: " + expected_directives());
        s.kind = d->kind;
        switch (s.kind) {
            case Kind::run:
                for (std::size_t i = 1; i < words.size(); ++i) s.words.push_back(words[i].text);
                // Runs count from 1 and across conditions: a "[linux] run" followed by a
                // "[windows] run" are runs 1 and 2 on either system.
                s.run = ++runs;
                break;
            case Kind::pipe:
                count(words, 3, "a message, a target id and a sender id", number);
                for (std::size_t i = 1; i < words.size(); ++i) s.words.push_back(words[i].text);
                s.run = ++runs;
                break;
            case Kind::env: {
                count(words, 1, "NAME=VALUE", number);
                const std::string& w = words[1].text;
                const std::size_t eq = w.find('=');
                // Splits at the first '=', so A=b=c sets A to "b=c". Without any '=' this takes
                // the whole word, and the check below refuses it before eq + 1 is used.
                s.name = w.substr(0, eq);
                if (eq == std::string::npos || !is_variable_name(s.name))
                    fail_at(number, "env takes NAME=VALUE, NAME of letters, digits and '_'; got '" + w + "'");
                s.text = w.substr(eq + 1);
                break;
            }
            case Kind::unset:
                count(words, 1, "a variable's name", number);
                s.name = words[1].text;
                if (!is_variable_name(s.name))
                    fail_at(number, "unset takes a NAME of letters, digits and '_'; got '" + s.name + "'");
                break;
            case Kind::file:
                count(words, 2, "a path in the home and its text (a quoted word, or <<END and lines)", number);
                s.path = home_path(words[1].text, number);
                s.text = text_of(words[2], number);
                break;
            case Kind::exit_code:
            case Kind::stdout_all:
            case Kind::stderr_all:
                count(words, 0, "nothing", number);
                break;
            case Kind::stderr_has:
                count(words, 1, "one token (quoted when it holds blanks)", number);
                // Taken as written, not through text_of, so a token that begins with << starts no
                // block here.
                s.text = words[1].text;
                if (s.text.empty()) fail_at(number, "stderr-has takes a token that is not empty");
                break;
            case Kind::exists:
            case Kind::missing:
            case Kind::contents:
                count(words, 1, "a path in the home", number);
                s.path = home_path(words[1].text, number);
                break;
        }
        if (is_check(s.kind)) {
            if (runs == 0) fail_at(number, head + " checks the run before it; expected a run or pipe line first");
            // The latest run written above, for whatever system; parse_case checks later that this
            // run is made on the system asked for.
            s.run = runs;
        }
        raw.push_back(std::move(r));
    }
};

// A file a check of the case names in the golden folder: "<case>", then
// ".run<N>" when the case judges more than one run, then ".linux" or
// ".windows" for a check made on that system alone, then what it holds.
std::string golden_name(std::string_view case_name, const RawStep& r, bool several_judged) {
    // Run 2 of several judged, on a [windows] line with stdout, in the case "update" gives
    // "update.run2.windows.stdout".
    std::string base(case_name);
    if (several_judged) base += ".run" + std::to_string(r.step.run);
    if (r.only) base += "." + std::string(system_name(*r.only));
    switch (r.step.kind) {
        case Kind::exit_code: return base + ".exitcode";
        case Kind::stdout_all: return base + ".stdout";
        case Kind::stderr_all: return base + ".stderr";
        default: break;
    }
    // Only contents gets this far, as parse_case asks for no other kind. The last part of the path
    // is used: "logs/a.txt" ends the name with ".a.txt", so files of the same name in two folders
    // clash, which parse_case refuses.
    const std::size_t slash = r.step.path.rfind('/');
    return base + "." + r.step.path.substr(slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace

CaseSystem this_system() {
    return platform::system_name() == "windows" ? CaseSystem::on_windows : CaseSystem::on_linux;
}

// These words are also part of golden file names, so changing one means renaming the files.
std::string_view system_name(CaseSystem system) { return system == CaseSystem::on_windows ? "windows" : "linux"; }

// Asks about the system of this build, not the one parse_case was given.
bool CaseFile::runs_here() const {
    return systems.empty() || std::find(systems.begin(), systems.end(), this_system()) != systems.end();
}

// The lines are views into text, which must stay alive during the call; the returned steps hold
// strings of their own.
CaseFile parse_case(std::string_view text, std::string_view case_name, CaseSystem system) {
    Parser p;
    // A line feed at the very end adds no empty line: "a\n" is one line, as is "a".
    while (!text.empty()) {
        const std::size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        if (line.ends_with('\r')) line.remove_suffix(1);  // a checkout with CRLF line ends
        p.lines.push_back(line);
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
    }
    try {
        while (p.next < p.lines.size()) {
            // After this next already points at the following line, where block starts to read,
            // while number counts from 1.
            const unsigned number = static_cast<unsigned>(++p.next);
            const std::string_view line = p.lines[number - 1];
            const std::size_t first = line.find_first_not_of(" \t");
            if (first == std::string_view::npos || line[first] == '#') continue;
            p.line_of(line.substr(first), number);
        }
        if (p.runs == 0) fail_at(0, "no run; expected at least one run or pipe line");
        // The distinct runs that have a check, counted before any step is dropped, so the
        // ".run<N>" part of a name appears on both systems or on neither.
        std::vector<unsigned> judged;
        for (const RawStep& r : p.raw)
            if (!r.is_stdin && is_check(r.step.kind) &&
                std::find(judged.begin(), judged.end(), r.step.run) == judged.end())
                judged.push_back(r.step.run);
        // The stdin waiting for its run; at most one can wait.
        std::optional<CaseStep> input;
        std::vector<std::string> goldens;
        std::vector<unsigned> runs_here;
        for (RawStep& r : p.raw) {
            // Comes before the stdin rules, so one stdin for linux and one for windows may stand
            // before the same run.
            if (r.only && *r.only != system) continue;
            if (!r.is_stdin && (r.step.kind == Kind::run || r.step.kind == Kind::pipe)) runs_here.push_back(r.step.run);
            // Catches, for example, a "[linux] run" with an unconditioned stdout after it when the
            // case is read for windows.
            if (!r.is_stdin && is_check(r.step.kind) &&
                std::find(runs_here.begin(), runs_here.end(), r.step.run) == runs_here.end())
                fail_at(r.step.line, "the run this line checks is not made on " + std::string(system_name(system)) +
                                         "; expected a run or pipe line for every system before it");
            if (r.is_stdin) {
                if (input) fail_at(r.step.line, "a second stdin before the run that takes the first");
                input = std::move(r.step);
                continue;
            }
            CaseStep& s = r.step;
            if (s.kind == Kind::pipe && input)
                fail_at(input->line, "stdin is given to a run line; a pipe's standard input is its message");
            if (s.kind == Kind::run) {
                if (input) s.input = std::move(input->text);
                // Emptied once handed over, so a later run does not get the same input.
                input.reset();
            }
            if (s.kind == Kind::exit_code || s.kind == Kind::stdout_all || s.kind == Kind::stderr_all ||
                s.kind == Kind::contents) {
                s.golden = golden_name(case_name, r, judged.size() > 1);
                if (s.golden.ends_with(".case"))
                    fail_at(s.line, "the golden file " + s.golden + " would be read as a case; expected a file "
                                    "whose name does not end with .case");
                // Two equal names mean the same check twice on one run, or two contents paths that
                // end in the same file name.
                if (std::find(goldens.begin(), goldens.end(), s.golden) != goldens.end())
                    fail_at(s.line, "a second check against the golden file " + s.golden +
                                        "; expected one check of each kind per run");
                goldens.push_back(s.golden);
            }
            p.file.steps.push_back(std::move(s));
        }
        if (input) fail_at(input->line, "stdin is given to no run; expected a run or pipe line after it");
    } catch (const Failed& failed) {
        // Drops the steps gathered before the error, so a caller gets no half of a case.
        p.file.steps.clear();
        p.file.error = failed.error;
    }
    return std::move(p.file);
}

}  // namespace golden
