#include "golden_check.hpp"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "golden/expect.hpp"
#include "harness/run/failure.hpp"
#include "platform/fs/files.hpp"
#include "platform/text/text.hpp"
#include "platform/text/text_diff.hpp"
#include "suite_variables.hpp"
#include "test_record.hpp"
#include "golden/quoting.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// Characters of one line that the failure shows, an escape counting as one.
constexpr std::size_t line_width = 200;

// The running test's record when it updates golden files.
TestRecord* updating_record() {
    TestRecord* record = current_record();
    return record != nullptr && record->updating() ? record : nullptr;
}

// Where both sides can be read whole when the report shows only their start.
template <class Actual>
std::string whole_sides(std::string file, const Actual& actual, std::string expected) {
    TestRecord* record = current_record();
    if (record == nullptr || !record->keeps_files())
        return "set " + std::string(artifacts_var.name) + " to a folder to keep both sides whole";
    return record->keep_sides(std::move(file), actual, std::move(expected));
}

std::string count_of(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string shown_line(std::string_view line) {
    if (line.ends_with('\n')) line.remove_suffix(1);
    return line.empty() ? "|" : "| " + platform::visible_line(line, line_width);
}

// "command of the run:" and the command of the latest run that gave these
// bytes on a stream, after a line end; nothing when none did.
template <class Output>
std::string command_of(const Output& output) {
    const TestRecord* record = current_record();
    const auto command = record != nullptr ? record->command_of_output(output) : std::nullopt;
    if (!command) return {};
    std::string text = "\ncommand of the run:\n" + *command;
    text.pop_back();
    return text;
}

// The last line of a golden-file mismatch: how to take what the run gave.
std::string accept_hint() {
    const auto command = update_command();
    return command ? "\nhint: " + *command + " writes what this run gave" : std::string();
}

}  // namespace

namespace {

// The last lines of `bytes`, the end of a stream of `total` lines.
std::string tail_text(std::string_view name, std::string_view bytes, std::size_t total, std::size_t lines) {
    const std::size_t shown = std::min(lines, total);
    std::size_t start = bytes.size();
    for (std::size_t i = 0; i < shown; ++i) {
        const std::size_t feed = start < 2 ? std::string_view::npos : bytes.rfind('\n', start - 2);
        start = feed == std::string_view::npos ? 0 : feed + 1;
    }
    std::string text = std::string(name) +
                       (shown == total ? " (" + count_of(total, "line", "lines") + "):\n"
                                       : " (the last " + std::to_string(shown) + " of " +
                                             count_of(total, "line", "lines") + "):\n");
    for (const std::string_view line : platform::split_lines(bytes.substr(start))) text += shown_line(line) + "\n";
    return text;
}

}  // namespace

std::string stream_tail(std::string_view name, std::string_view bytes, std::size_t lines) {
    if (bytes.empty()) return std::string(name) + ": (empty)\n";
    // Only the lines shown are split off, from the end: a stream of a
    // gigabyte costs no more than one of a kilobyte.
    return tail_text(name, bytes, platform::count_lines(bytes), lines);
}

std::string stream_tail(std::string_view name, const platform::CapturedStream& stream, std::size_t lines) {
    if (const auto held = stream.held()) return stream_tail(name, *held, lines);
    std::size_t feeds = 0;
    char last = '\n';
    expect_ok(stream.each_chunk([&](std::string_view chunk) {
        feeds += static_cast<std::size_t>(std::count(chunk.begin(), chunk.end(), '\n'));
        last = chunk.back();
        return true;
    }));
    const std::size_t total = feeds + (last == '\n' ? 0 : 1);
    const std::uint64_t from = stream.size() - std::min<std::uint64_t>(stream.size(), report_excerpt_bytes);
    std::string end = expect_ok(stream.read(from, report_excerpt_bytes));
    // From a line's start: the line cut by the read is not shown as whole.
    if (from > 0 && end.find('\n') + 1 < end.size()) end.erase(0, end.find('\n') + 1);
    return tail_text(name, end, total, std::min(lines, platform::count_lines(end)));
}

std::string folder_listing(const fs::path& folder, std::size_t shown) {
    // The first entries in byte order, kept as the walk goes; the rest only counted.
    std::set<std::string> first;
    std::size_t total = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code kind_ec;
        const fs::file_status status = it->symlink_status(kind_ec);
        std::string entry = platform::visible_line(forward_slash(it->path().lexically_relative(folder)), line_width);
        if (fs::is_directory(status)) entry += "/";
        if (fs::is_symlink(status)) {
            std::error_code link_ec;
            entry += " -> " + platform::visible_line(platform::path_to_utf8(fs::read_symlink(it->path(), link_ec)),
                                                    line_width);
        }
        ++total;
        first.insert(std::move(entry));
        if (first.size() > shown) first.erase(std::prev(first.end()));
    }
    std::string text;
    for (const std::string& entry : first) text += "  " + entry + "\n";
    if (total > first.size()) text += "  ... and " + count_of(total - first.size(), "more entry", "more entries") + "\n";
    if (ec) text += "  (listed no further: " + platform::from_error_code(ec).display() + ")\n";
    if (total == 0 && !ec) text += "  (nothing)\n";
    return text;
}

void expect_exit_code(std::string_view case_name, const platform::RunResult& run, std::source_location where) {
    const std::int32_t actual = platform::run_exit_code(run);
    const std::string file = std::string(case_name) + ".exitcode";
    if (TestRecord* record = updating_record()) {
        record->add_write({file, exit_code_text(actual), true});
        return;
    }
    const std::int32_t expected = read_golden_exit_code(case_name, where);
    if (actual == expected) return;
    std::string message = harness::equality_message("exit code mismatch for " + std::string(case_name), actual,
                                                    expected);
    message += "\ngolden file: " + golden_file_shown(file) + "\n";
    if (const TestRecord* record = current_record())
        if (const auto command = record->command_of(run)) message += "command of the run:\n" + *command;
    message += stream_tail("its standard error", run.stderr_bytes, stderr_lines_shown);
    message.pop_back();  // the report ends the message's last line
    message += accept_hint();
    harness::fail(std::move(message), where);
}

void expect_golden_file(std::string file, const platform::CapturedStream& actual, std::source_location where) {
    if (TestRecord* record = updating_record()) {
        record->add_write({std::move(file), expect_ok(actual.whole(), where), false});
        return;
    }
    std::string expected = read_golden_file(file, where);
    if (expect_ok(actual.equals(expected), where)) return;
    // What the report shows of a stream that went on in a file: its start,
    // past where it first differs and past the byte list and the diff's window.
    std::string excerpt;
    if (!actual.held()) excerpt = expect_ok(actual.read(0, expected.size() + report_excerpt_bytes), where);
    const std::string_view shown = actual.held() ? *actual.held() : std::string_view(excerpt);
    std::string message = harness::bytes_equality_message({}, shown, expected) +
                          "\ngolden file: " + golden_file_shown(file);
    if (shown.size() < actual.size())
        message += "\nthe actual side is " + std::to_string(actual.size()) +
                   " bytes, of which the lines above read the first " + std::to_string(shown.size());
    message += command_of(actual);
    const std::string stream = file.ends_with(".stderr") ? "standard error" : "standard output";
    std::string summary = stream + " differs from " + golden_file_shown(file) + " from line " +
                          std::to_string(platform::first_differing_line(shown, expected));
    if (actual.size() > harness::shown_bytes_limit || !harness::shown_whole(expected))
        message += "\n" + whole_sides(file, actual, std::move(expected));
    message += accept_hint();
    harness::fail_with_summary(std::move(message), std::move(summary), where);
}

void expect_stdout(std::string_view case_name, const platform::CapturedStream& actual, std::source_location where) {
    expect_golden_file(std::string(case_name) + ".stdout", actual, where);
}

void expect_stderr(std::string_view case_name, const platform::CapturedStream& actual, std::source_location where) {
    expect_golden_file(std::string(case_name) + ".stderr", actual, where);
}

void expect_redacted(std::string file, std::string_view what, std::string_view actual,
                     const Redactions& redactions, std::source_location where) {
    if (TestRecord* record = updating_record()) {
        // Written from the old text, so that its wildcards stay where they still match.
        auto old = read_golden_bytes(golden_dir() / platform::path_from_utf8(file));
        record->add_write({std::move(file), updated_golden(old ? old.value() : std::string(), actual, redactions),
                           false});
        return;
    }
    std::string expected = read_golden_file(file, where);
    if (redacted_match(expected, actual, redactions)) return;
    // What an update would write, against the golden text: only the lines
    // that no longer match show as changed.
    const std::string wanted = updated_golden(expected, actual, redactions);
    std::string message = std::string(what) + " does not match its golden file; its actual side is what an " +
                          "update would write (placeholders, and the wildcards that still match)\n" +
                          platform::text_difference(wanted, expected) +
                          "\ngolden file: " + golden_file_shown(file) + command_of(actual);
    if (!harness::shown_whole(actual) || !harness::shown_whole(expected))
        message += "\n" + whole_sides(file, actual, std::move(expected));
    message += accept_hint();
    harness::fail(std::move(message), where);
}

void expect_in_home(const SandboxHome& home, std::string_view relative, std::string_view condition,
                    std::source_location where) {
    const fs::path marker = home.path() / platform::path_from_utf8(std::string(relative));
    if (platform::path_exists(marker)) return;
    std::string message = "assertion failed: " + std::string(condition) + "\nno " +
                          platform::path_to_utf8(marker) + "; the sandbox home held:\n" +
                          folder_listing(home.path(), home_entries_shown);
    message.pop_back();
    harness::fail(std::move(message), where);
}

}  // namespace golden
