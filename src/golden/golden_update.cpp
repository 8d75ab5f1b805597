#include "golden_update.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "golden_store.hpp"
#include "harness/cli/variables.hpp"
#include "platform/fs/files.hpp"
#include "platform/fs/remove_tree.hpp"
#include "platform/system/console.hpp"
#include "platform/system/env.hpp"
#include "platform/system/system.hpp"
#include "platform/text/text.hpp"
#include "platform/text/text_diff.hpp"
#include "suite_variables.hpp"
#include "golden/quoting.hpp"
#include "golden/tool_path.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// Runs of each test when GOLDEN_UPDATE_RUNS is not set: the fewest that
// tell a stable output from one that changes.
constexpr std::size_t default_update_runs = 2;
// Bytes of a golden file's value that an unstable line shows as text.
constexpr std::size_t value_shown = 40;

struct Change {
    GoldenWrite write;
    std::optional<std::string> old;
    std::string test;
};

struct Updated {
    std::mutex mutex;
    std::set<std::string> ran;
    std::vector<std::string> files;
    std::vector<Change> changes;
    std::vector<std::string> failed_tests;
    std::map<std::string, std::string> unstable;  // test -> its values
};

Updated& updated() {
    static Updated list;
    return list;
}

std::string update_is(std::string_view value) { return std::string(update_var.name) + "=" + std::string(value); }

// A value of a golden file as an unstable line shows it.
std::string value_of(const std::optional<GoldenWrite>& write) {
    if (!write) return "(not checked)";
    if (write->exit_code)
        if (const auto code = exit_code_in(write->content)) return std::to_string(*code);
    const std::string_view bytes = write->content;
    if (bytes.size() <= value_shown) return "\"" + platform::visible_line(bytes, value_shown) + "\"";
    return std::to_string(bytes.size()) + " bytes";
}

bool same_value(const std::optional<GoldenWrite>& a, const std::optional<GoldenWrite>& b) {
    if (!a || !b) return !a && !b;
    return says_the_same(a->content, *b);
}

// Files of the golden folder, relative and with forward slashes: a case file
// is a test, so it is always used.
std::vector<std::string> unused_files(const std::set<std::string>& used) {
    std::vector<std::string> unused;
    std::error_code ec;
    const fs::path root = golden_dir();
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind_ec;
        if (it->is_directory(kind_ec) && !it->is_symlink(kind_ec)) continue;
        std::string name = forward_slash(it->path().lexically_relative(root));
        if (name.ends_with(".case") || used.count(name)) continue;
        unused.push_back(std::move(name));
    }
    std::sort(unused.begin(), unused.end());
    return unused;
}

enum class Answer { accept, reject, accept_rest, quit };

// Asks until the answer is one of the four; the end of the input quits.
Answer ask(harness::Host& host, const ReadAnswer& answer, std::string_view file) {
    for (;;) {
        (void)host.write(harness::OutStream::err,
                         "accept the change of " + golden_file_shown(file) +
                             "? [y]es, [n]o, [a]ll the rest, [q]uit: ");
        const auto line = answer();
        if (!line) {
            (void)host.write(harness::OutStream::err, "\n");
            return Answer::quit;
        }
        std::string word = *line;
        if (word.ends_with('\r')) word.pop_back();
        if (word == "y" || word == "yes") return Answer::accept;
        if (word == "n" || word == "no") return Answer::reject;
        if (word == "a" || word == "all") return Answer::accept_rest;
        if (word == "q" || word == "quit") return Answer::quit;
    }
}

// The review's lines, as the person answers: each change shown, then asked.
// A file whose writing fails is said so, and the review goes on.
bool review(std::vector<Change>& changes, harness::Host& host, const ReadAnswer& answer) {
    bool all = false, quit = false, failed = false;
    for (const Change& change : changes) {
        const std::string shown = golden_file_shown(change.write.file);
        if (quit) {
            (void)host.write(harness::OutStream::err, "kept " + shown + " (not reviewed)\n");
            continue;
        }
        (void)host.write(harness::OutStream::err, change_shown(change.write, change.old, change.test));
        const Answer a = all ? Answer::accept : ask(host, answer, change.write.file);
        if (a == Answer::accept_rest) all = true;
        if (a == Answer::quit) {
            quit = true;
            (void)host.write(harness::OutStream::err, "kept " + shown + " (not reviewed)\n");
            continue;
        }
        if (a == Answer::reject) {
            (void)host.write(harness::OutStream::err, "kept " + shown + "\n");
            continue;
        }
        const auto written = write_golden_file(golden_dir() / platform::path_from_utf8(change.write.file), change.write);
        if (!written) {
            failed = true;
            (void)host.write(harness::OutStream::err, "not written: " + shown + ": " + written.error().display() + "\n");
        } else {
            (void)host.write(harness::OutStream::err, "updated " + shown + "\n");
        }
    }
    return !failed;
}

}  // namespace

UpdateMode update_mode() { return update_var.read(platform::env_native); }

std::size_t update_runs() {
    const auto runs = update_runs_var.read(platform::env_text);
    return runs && runs.value() ? *runs.value() : default_update_runs;
}

std::optional<std::set<std::string>> update_files() {
    const auto text = update_files_var.read(platform::env_text);
    if (!text) return std::nullopt;
    std::set<std::string> files;
    const std::string prefix = std::string(golden_dir_in_package) + "/";
    for (std::size_t start = 0; start <= text->size();) {
        const std::size_t comma = std::min(text->find(',', start), text->size());
        std::string name = text->substr(start, comma - start);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        // As the lines of an update name it, too.
        if (name.starts_with(prefix)) name.erase(0, prefix.size());
        if (!name.empty()) files.insert(std::move(name));
        start = comma + 1;
    }
    return files;
}

platform::Status check_update() { return check_update_for(platform::stdin_is_console()); }

platform::Status check_update_for(bool stdin_is_terminal) {
    const UpdateMode mode = update_mode();
    if (mode == UpdateMode::off) return platform::ok_status();
    if (const auto runs = update_runs_var.read(platform::env_text); !runs) return runs.error();
    if (mode == UpdateMode::review && !stdin_is_terminal)
        return harness::refused_variable(update_var.name, "review",
                                         "standard input is not a terminal, where the changes are accepted; " +
                                             update_is("check") + " shows them, " + update_is("1") +
                                             " writes them (with a filter, those of the tests it names)");
    const fs::path tool = resolve_tool_path();
    if (is_default_tool(tool)) return platform::ok_status();
    return harness::refused_variable(
        tool_var.name, platform::path_to_utf8(tool),
        std::string(update_var.name) + " is on, and golden files are written only from the package's own drel (" +
            platform::path_to_utf8(default_tool_path()) + "), which the pipeline tests always run");
}

std::string exit_code_text(std::int32_t code) { return std::to_string(code) + "\n"; }

bool says_the_same(std::string_view old, const GoldenWrite& write) {
    if (old == write.content) return true;
    if (!write.exit_code) return false;
    const auto was = exit_code_in(old);
    return was && was == exit_code_in(write.content);
}

bool would_change(const fs::path& path, const GoldenWrite& write) {
    const auto old = read_golden_bytes(path);
    return !old || !says_the_same(old.value(), write);
}

platform::Result<bool> write_golden_file(const fs::path& path, const GoldenWrite& write) {
    if (!would_change(path, write)) return false;
    // Named after the process, so that two updates at once never share one.
    fs::path temp = path.parent_path() /
                    (platform::native_from_utf8(".") + path.filename().native() +
                     platform::native_from_utf8("." + std::to_string(platform::current_process_id()) + ".new"));
    if (platform::Status written = platform::write_file(temp, write.content); !written) {
        platform::remove_tree_quietly(temp);
        return written.error();
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        platform::remove_tree_quietly(temp);
        return platform::from_error_code(ec, path);
    }
    return true;
}

std::string change_shown(const GoldenWrite& write, const std::optional<std::string>& old, std::string_view test) {
    return (old ? "change of " : "new file ") + golden_file_shown(write.file) + " (from " + std::string(test) +
           "):\n" + platform::line_diff(write.content, old.value_or("")) + "\n";
}

std::optional<std::string> unstable_values(std::span<const std::optional<GoldenWrite>> runs) {
    bool stable = true;
    for (std::size_t i = 1; i < runs.size(); ++i) stable = stable && same_value(runs[0], runs[i]);
    if (stable) return std::nullopt;
    std::string values;
    for (std::size_t i = 0; i < runs.size(); ++i)
        values += (i == 0 ? "" : i + 1 == runs.size() ? ", then " : ", ") + value_of(runs[i]);
    return values;
}

void note_test_ran(std::string test) {
    std::lock_guard lock(updated().mutex);
    updated().ran.insert(std::move(test));
}

void note_updated(std::string file) {
    std::lock_guard lock(updated().mutex);
    updated().files.push_back(std::move(file));
}

void note_change(GoldenWrite write, std::optional<std::string> old, std::string test) {
    std::lock_guard lock(updated().mutex);
    updated().changes.push_back({std::move(write), std::move(old), std::move(test)});
}

void note_not_updated(std::string test) {
    std::lock_guard lock(updated().mutex);
    updated().failed_tests.push_back(std::move(test));
}

void note_unstable(std::string test, std::string values) {
    std::lock_guard lock(updated().mutex);
    updated().unstable[std::move(test)] = std::move(values);
}

int finish_update(int status, std::span<const harness::TestEntry> registry, harness::Host& host,
                  const ReadAnswer& answer) {
    const UpdateMode mode = update_mode();
    if (mode == UpdateMode::off) return status;
    Updated& u = updated();
    std::unique_lock lock(u.mutex);
    std::sort(u.files.begin(), u.files.end());
    std::sort(u.failed_tests.begin(), u.failed_tests.end());
    std::sort(u.changes.begin(), u.changes.end(),
              [](const Change& a, const Change& b) { return a.write.file < b.write.file; });
    const auto err = [&host](const std::string& text) { (void)host.write(harness::OutStream::err, text); };
    bool fails = false;

    std::string lines;
    for (const auto& file : u.files) lines += "updated " + golden_file_shown(file) + "\n";
    if (mode == UpdateMode::write) {
        const std::string why = " (" + std::string(update_files_var.name) + " does not name it)\n";
        for (const Change& change : u.changes) lines += "kept " + golden_file_shown(change.write.file) + why;
        // A name that no test checks is a slip of the pen: nothing was written for it.
        const std::set<std::string> used = golden_files_used();
        if (const auto only = update_files())
            for (const std::string& file : *only)
                if (!used.count(file)) {
                    lines += "not written: " + golden_file_shown(file) + ", which " + update_files_var.name +
                             " names: no test of this run checks it\n";
                    fails = true;
                }
    }
    if (mode == UpdateMode::check) {
        for (const Change& change : u.changes) lines += change_shown(change.write, change.old, change.test);
        for (const Change& change : u.changes) lines += "would update " + golden_file_shown(change.write.file) + "\n";
    }
    err(lines);
    // A run that an interrupt ended asks nothing more.
    const bool interrupted = status != 0 && status != 101;
    if (mode == UpdateMode::review && interrupted)
        for (const Change& change : u.changes)
            err("kept " + golden_file_shown(change.write.file) + " (not reviewed: the run was interrupted)\n");
    if (mode == UpdateMode::review && !interrupted && !review(u.changes, host, answer)) fails = true;

    lines.clear();
    for (const auto& [test, values] : u.unstable) lines += "unstable: " + test + " (" + values + ")\n";
    const std::string not_done = mode == UpdateMode::check    ? "not checked: "
                                 : mode == UpdateMode::review ? "not reviewed: "
                                                              : "not updated: ";
    for (const auto& test : u.failed_tests) lines += not_done + test + " (a check failed; see its report)\n";

    // Only a whole run that passed tells which files no test uses.
    bool whole = u.failed_tests.empty();
    for (const harness::TestEntry& entry : registry) whole = whole && u.ran.count(std::string(entry.name));
    std::vector<std::string> unused = whole ? unused_files(golden_files_used()) : std::vector<std::string>();
    const bool remove = mode != UpdateMode::check && remove_unused_var.read(platform::env_native);
    for (const auto& file : unused) {
        if (!remove) {
            lines += "unused: " + golden_file_shown(file) + "\n";
            continue;
        }
        std::error_code ec;
        fs::remove(golden_dir() / platform::path_from_utf8(file), ec);
        if (ec) {
            fails = true;
            lines += "unused, not removed: " + golden_file_shown(file) + ": " + platform::from_error_code(ec).display() + "\n";
        } else {
            lines += "removed unused " + golden_file_shown(file) + "\n";
        }
    }
    if (!unused.empty() && !remove)
        lines += "golden files no test reads are kept; " + std::string(remove_unused_var.name) + "=1 with " +
                 update_is("1") + " removes them\n";
    if (mode == UpdateMode::check) {
        if (!u.changes.empty())
            lines += "golden files would change; nothing was written (" + update_is("check") + "); " + update_is("1") +
                     " writes them\n";
        fails = fails || !u.changes.empty() || !unused.empty();
    }
    if (!u.unstable.empty())
        lines += "outputs that differ from one run to the next are not written; the tests above ran " +
                 std::to_string(update_runs()) + " times (" + std::string(update_runs_var.name) + ")\n";
    fails = fails || !u.unstable.empty();
    err(lines);
    return fails && status == 0 ? 101 : status;
}

}  // namespace golden
