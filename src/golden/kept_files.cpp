#include "kept_files.hpp"

#include <algorithm>
#include <system_error>

#include "golden/quoting.hpp"
#include "golden/replay.hpp"
#include "platform/fs/copy_tree.hpp"
#include "platform/fs/files.hpp"
#include "platform/fs/output_file.hpp"
#include "platform/fs/remove_tree.hpp"
#include "platform/text/text.hpp"
#include "platform/text/text_diff.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// What the folder does not hold of the test: entries named relative to it.
struct Keeping {
    fs::path folder;
    std::vector<platform::LeftOut> left_out;

    void add(const fs::path& entry, const platform::Status& status) {
        if (!status) left_out.push_back(platform::LeftOut::failed(entry, status.error()));
    }
    // A file not written whole goes: what is there is all of it.
    bool write(const fs::path& entry, std::string_view bytes) {
        return kept(entry, platform::write_file(folder / entry, bytes));
    }
    // A stream that went on in a file is copied from there a chunk at a time.
    bool write(const fs::path& entry, const platform::CapturedStream& stream) {
        if (const auto held = stream.held()) return write(entry, *held);
        return kept(entry, copy_stream(folder / entry, stream));
    }

    bool kept(const fs::path& entry, const platform::Status& status) {
        if (status) return true;
        std::error_code ignored;
        fs::remove(folder / entry, ignored);
        add(entry, status);
        return false;
    }

    static platform::Status copy_stream(const fs::path& path, const platform::CapturedStream& stream) {
        auto file = platform::OutputFile::create(path);
        if (!file) return file.error();
        platform::Status written = platform::ok_status();
        const platform::Status read = stream.each_chunk([&](std::string_view chunk) {
            written = file.value().write(chunk);
            return bool(written);
        });
        if (!read) return read;
        if (!written) return platform::file_error(path, written.error());
        if (platform::Status closed = file.value().close(); !closed) return platform::file_error(path, closed.error());
        return platform::ok_status();
    }

    const platform::LeftOut* find(const std::string& entry) const {
        const auto it = std::find_if(left_out.begin(), left_out.end(),
                                     [&](const platform::LeftOut& l) { return forward_slash(l.entry) == entry; });
        return it == left_out.end() ? nullptr : &*it;
    }
};

void write_run(Keeping& keeping, const fs::path& run, const RecordedRun& recorded) {
    keeping.add(run, platform::create_dirs(keeping.folder / run));
    keeping.write(run / "command.txt", command_text(recorded.command));
    if (recorded.command.input) keeping.write(run / "stdin", *recorded.command.input);
    if (!recorded.result) {
        keeping.write(run / "error.txt", recorded.result.error().diagnostic() + "\n");
        return;
    }
    const platform::RunResult& result = recorded.result.value();
    keeping.write(run / "status.txt", status_file_text(result.status));
    keeping.write(run / "stdout", result.stdout_bytes);
    keeping.write(run / "stderr", result.stderr_bytes);
}

// An entry's name as the failure text shows a line: escaped, so that a line
// feed or a control character in it cannot pass for something else.
std::string shown_entry(const fs::path& entry) { return platform::visible_line(forward_slash(entry), 4096); }

std::string left_out_text(const std::vector<platform::LeftOut>& left_out) {
    std::string text = "what this folder does not hold of the test, and why:\n";
    for (const platform::LeftOut& entry : left_out) text += shown_entry(entry.entry) + ": " + entry.why + "\n";
    return text;
}

// The line that ends the report: where the files are, and whether all of
// them; `listed`: whether left_out.txt names what is not.
std::string kept_line(const Keeping& keeping, const std::string& shown, bool listed = true) {
    if (keeping.left_out.empty()) return "files of this test kept in " + shown + "\n";
    std::string line = "files of this test partly kept in " + shown + ": ";
    const auto error = std::find_if(keeping.left_out.begin(), keeping.left_out.end(),
                                    [](const platform::LeftOut& l) { return l.error.has_value(); });
    if (error != keeping.left_out.end()) line += shown_entry(error->entry) + ": " + error->error->display() + "; ";
    const std::size_t n = keeping.left_out.size();
    return line + std::to_string(n) + (n == 1 ? " entry" : " entries") + " left out, " +
           (listed ? "see left_out.txt" : "and left_out.txt, which would name them, could not be written either") +
           "\n";
}

// The failure's lines that name files not kept whole, corrected.
std::string corrected_report(std::string report, std::span<KeptSides> sides, const Keeping& keeping) {
    for (KeptSides& s : sides) {
        const platform::LeftOut* actual = keeping.find(s.actual_at);
        const platform::LeftOut* expected = keeping.find(s.expected_at);
        if (actual == nullptr && expected == nullptr) continue;
        const auto side = [](const std::string& at, std::string_view role, const platform::LeftOut* left) {
            return at + " (" + std::string(role) + ")" + (left ? ": " + left->why : std::string());
        };
        s.corrected = "the kept files do not hold both sides whole: " + side(s.actual_at, "actual", actual) + "; " +
                      side(s.expected_at, "expected", expected);
    }
    correct_sides(report, sides);
    return report;
}

// Why the folder could not be made, naming a link on its way that leads
// nowhere ("File exists" says nothing of it).
platform::Error why_not_made(const fs::path& folder, platform::Error error) {
    for (fs::path p = folder; !p.empty() && p != p.parent_path(); p = p.parent_path()) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec)) || fs::exists(fs::status(p, ec))) continue;
        const fs::path target = fs::read_symlink(p, ec);
        return platform::custom_error(platform::ErrorKind::not_found,
                                      "a link to " + platform::path_to_utf8(target) + ", which does not exist", p);
    }
    return error;
}

// The report with its last line, put in place of the one written first, so
// that a write that fails leaves the first.
platform::Status replace_report(const fs::path& folder, std::string_view text) {
    const fs::path temp = folder / ".report.txt.new";
    if (platform::Status written = platform::write_file(temp, text); !written) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return written;
    }
    std::error_code ec;
    fs::rename(temp, folder / "report.txt", ec);
    if (ec) return platform::from_error_code(ec, folder / "report.txt");
    return platform::ok_status();
}

}  // namespace

void correct_sides(std::string& report, std::span<const KeptSides> sides) {
    for (const KeptSides& s : sides) {
        if (s.corrected.empty()) continue;
        const std::string line = s.line();
        if (const auto at = report.find(line); at != std::string::npos) report.replace(at, line.size(), s.corrected);
    }
}

std::string KeptSides::line() const {
    return "both sides whole in the kept files: " + actual_at + " (actual), " + expected_at + " (expected)";
}

std::string write_kept_files(const KeptPlace& place, std::string_view test_name, std::span<const RecordedRun> runs,
                             std::span<const fs::path> homes, std::span<const KeptFile> files,
                             std::string_view report, std::span<KeptSides> sides) {
    const fs::path folder = place.folder(test_name);
    // The files name the folder itself; the console, where it is once the test has ended.
    const std::string here = platform::path_to_utf8(folder);
    const std::string shown = place.shown(test_name);
    // A folder of an earlier run is replaced whole.
    platform::Status made = platform::remove_tree(folder);
    if (made) made = platform::create_dirs(folder);
    if (!made) {
        const platform::Error why = why_not_made(folder, made.error());
        return "files of this test not kept in " + shown + ": " +
               (why.path() ? platform::path_to_utf8(*why.path()) + ": " : std::string()) + why.display() + "\n";
    }
    Keeping keeping{folder, {}};
    // The report first, with a line that stays only when the keeping does
    // not end (a kill, a second interrupt, a full disk).
    keeping.write("report.txt", std::string(report) + "files of this test partly kept in " + here +
                                    ": the keeping did not end\n");
    for (std::size_t i = 0; i < runs.size(); ++i) write_run(keeping, "run-" + std::to_string(i + 1), runs[i]);
    for (const KeptFile& file : files) {
        const fs::path entry = platform::path_from_utf8(file.path);
        keeping.add(entry.parent_path(), platform::create_dirs(folder / entry.parent_path()));
        keeping.write(entry, file.bytes);
    }
    platform::CopyBudget budget{kept_home_bytes, kept_home_entries};
    for (std::size_t i = 0; i < homes.size(); ++i) {
        const fs::path name = i == 0 ? std::string("home") : "home-" + std::to_string(i + 1);
        for (platform::LeftOut& entry : platform::copy_tree(homes[i], folder / name, budget)) {
            entry.entry = name / entry.entry;
            keeping.left_out.push_back(std::move(entry));
        }
    }
    // Then the home before each run, for the replay, each whole or not at all.
    std::vector<RecordedRun> replayed(runs.begin(), runs.end());
    for (std::size_t i = 0; i < replayed.size(); ++i) {
        RecordedRun& run = replayed[i];
        const fs::path entry = fs::path("run-" + std::to_string(i + 1)) / "home";
        if (run.home_before) {
            const platform::CopyBudget before = budget;
            const auto left_out = platform::copy_tree(*run.home_before, folder / entry, budget);
            if (left_out.empty()) continue;
            platform::remove_tree_quietly(folder / entry);
            budget = before;
            run.home_before_left_out = left_out.front().why;
            run.home_before.reset();
        }
        if (!run.home_before_left_out.empty())
            keeping.left_out.push_back({entry,
                                        "the home before run " + std::to_string(i + 1) +
                                            ", left out whole: " + run.home_before_left_out,
                                        {}});
    }
    keeping.add(std::string(replay_script_name()),
                write_replay(folder, platform::path_to_utf8(folder.filename()), replayed, homes));
    bool listed = true;
    if (!keeping.left_out.empty()) listed = keeping.write("left_out.txt", left_out_text(keeping.left_out));
    const std::string fixed = corrected_report(std::string(report), sides, keeping);
    if (platform::Status replaced = replace_report(folder, fixed + kept_line(keeping, here, listed)); !replaced)
        keeping.add("report.txt", replaced);
    return kept_line(keeping, shown, listed);
}

}  // namespace golden
