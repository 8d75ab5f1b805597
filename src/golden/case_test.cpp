/*
 * Makes a test of each case file in the golden folder and runs it. with_case_files reads the files
 * through read_case, keeps the results for the life of the program and adds entries that point at
 * them. When the runner calls run_case with such a pointer, run_case_once makes a new sandbox home
 * and gives the steps in order to a CaseRun, which carries the environment and the latest result
 * from step to step. A file that cannot be read or parsed still becomes a test, and that test
 * fails with the reason.
 */
#include "golden/case_test.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>

#include "golden/case_file.hpp"
#include "golden/commands.hpp"
#include "golden/expect.hpp"
#include "golden/golden_check.hpp"
#include "golden/golden_store.hpp"
#include "golden/package.hpp"
#include "golden/run_in_test.hpp"
#include "golden/sandbox.hpp"
#include "golden/test_record.hpp"
#include "golden/tool_path.hpp"
#include "harness/run/failure.hpp"
#include "platform/fs/files.hpp"
#include "platform/text/text.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;
using Kind = CaseStep::Kind;

constexpr std::string_view test_prefix = "golden_";
// Must stay the ending golden_name gives to exit code files, since CaseRun::step cuts it off by
// its length.
constexpr std::string_view exit_code_extension = ".exitcode";

struct CaseTest {
    std::string name;   // golden_<case>
    std::string case_name;
    std::string shown;  // tests/golden/drel/<case>.case
    // Empty when the case runs here; otherwise the entry is marked as ignored.
    std::string ignore_reason;
    std::string labels;  // `pipeline` when a run starts bash, as the nine label theirs
    CaseFile file;
};

// Where a step stands, for the end of its failure's message.
std::string step_place(const CaseTest& test, unsigned line) {
    return test.shown + (line == 0 ? std::string() : ":" + std::to_string(line));
}

// The search goes on behind the inserted value, so a value that holds its own placeholder does not
// loop. With the home at /t/h, "[HOME]/a" becomes "/t/h/a".
std::string expand(std::string text, const Redactions& redactions) {
    for (const Placeholder& p : redactions)
        for (std::size_t at = text.find(p.name); at != std::string::npos; at = text.find(p.name, at + p.value.size())) {
            text.replace(at, p.name.size(), p.value);
        }
    return text;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

// What the runs of a case get besides the sandbox's own environment.
struct CaseEnv {
    // A name stands in at most one of the two lists, so the order in which apply goes through them
    // does not matter.
    std::vector<std::pair<std::string, std::string>> set;
    std::vector<std::string> removed;

    // The last word on a name wins: setting it cancels an earlier unset and replaces an earlier
    // value.
    void add(const std::string& name, const std::string& value) {
        std::erase(removed, name);
        std::erase_if(set, [&](const auto& e) { return e.first == name; });
        set.emplace_back(name, value);
    }
    void remove(const std::string& name) {
        std::erase_if(set, [&](const auto& e) { return e.first == name; });
        removed.push_back(name);
    }
    // Placeholders are filled in here, for each run, while the stored values stay as the case
    // wrote them.
    void apply(platform::Command& command, const Redactions& redactions) const {
        for (const auto& [name, value] : set) command.env_text(name, expand(value, redactions));
        for (const std::string& name : removed) command.unset(name);
    }
};

void fail_missing(const SandboxHome& home, const fs::path& entry, std::string_view condition) {
    std::string message = "assertion failed: " + std::string(condition) + "\n" + platform::path_to_utf8(entry) +
                          " exists; the sandbox home held:\n" + folder_listing(home.path(), home_entries_shown);
    message.pop_back();
    harness::fail(std::move(message));
}

struct CaseRun {
    CaseRun(const CaseTest& test_, const SandboxHome& home_)
        : test(test_), home(home_), redactions(case_redactions(home_.path())) {}

    const CaseTest& test;
    const SandboxHome& home;
    Redactions redactions;
    CaseEnv env;
    // Empty until the first run. The checks use it without asking, because parse_case lets through
    // no check without a run before it on this system.
    std::optional<platform::RunResult> last;

    // Does not look for links; only the missing check uses it, and that neither reads nor writes
    // the entry.
    fs::path in_home(const std::string& relative) const {
        return home.path() / platform::path_from_utf8(relative);
    }

    // A path of the home that a case writes or reads, never through a link:
    // the tool may have left one that leads out of the home.
    fs::path within_home(const std::string& relative) const {
        // Tests each step of the way: for "a/b" first home/a, then home/a/b. symlink_status looks
        // at the link itself instead of following it, and a part that does not exist passes, as
        // the file step needs for folders it has yet to make.
        fs::path at = home.path();
        for (const fs::path& part : platform::path_from_utf8(relative)) {
            at /= part;
            std::error_code ec;
            if (fs::is_symlink(fs::symlink_status(at, ec)))
                harness::fail("the home's " + platform::path_to_utf8(at.lexically_relative(home.path())) +
                              " is a link, which a case file neither writes nor reads through: " +
                              platform::path_to_utf8(at));
        }
        return at;
    }

    void run(const CaseStep& s) {
        // A pipe has exactly three words, as parse_case counted them, so the fixed indexes hold.
        platform::Command command = s.kind == Kind::run
                                        ? tool_command(home.path())
                                        : shell_pipeline_command(home.path(), expand(s.words[0], redactions),
                                                                 expand(s.words[1], redactions),
                                                                 expand(s.words[2], redactions));
        if (s.kind == Kind::run)
            for (const std::string& word : s.words) command.arg(expand(word, redactions));
        env.apply(command, redactions);
        if (s.input) command.input = expand(*s.input, redactions);
        const std::string context = s.kind == Kind::run ? "failed to run drel " + joined(s.words)
                                                        : "failed to run the pipe into drel deliver";
        // Replaces the earlier result, so the checks that follow judge this run.
        last = run_or_fail(command, context);
    }

    void step(const CaseStep& s) {
        const std::string what_run = "run " + std::to_string(s.run);
        switch (s.kind) {
            case Kind::run:
            case Kind::pipe: run(s); return;
            case Kind::env: env.add(s.name, s.text); return;
            case Kind::unset: env.remove(s.name); return;
            case Kind::file: {
                // Resolved before the folders are made, so that none is created through a link.
                const fs::path path = within_home(s.path);
                (void)expect_ok(platform::create_dirs(path.parent_path()));
                (void)expect_ok(platform::write_file(path, expand(s.text, redactions)));
                return;
            }
            case Kind::exit_code:
                // Passes the name without its ending: "update.run2.exitcode" becomes
                // "update.run2".
                expect_exit_code(std::string_view(s.golden).substr(0, s.golden.size() - exit_code_extension.size()),
                                 *last);
                return;
            case Kind::stdout_all:
                expect_redacted(s.golden, "standard output of " + what_run, expect_ok(last->stdout_bytes.whole()),
                                redactions);
                return;
            case Kind::stderr_all:
                expect_redacted(s.golden, "standard error of " + what_run, expect_ok(last->stderr_bytes.whole()),
                                redactions);
                return;
            case Kind::stderr_has: {
                // The token is compared as written; unlike the words of a run, its placeholders
                // are not filled in.
                if (!stderr_has(*last, s.text))
                    harness::fail(test.case_name + " stderr should contain '" + s.text + "', got: " +
                                  stderr_shown(*last));
                return;
            }
            case Kind::exists: expect_in_home(home, s.path, "exists " + s.path); return;
            case Kind::missing:
                if (platform::path_exists(in_home(s.path))) fail_missing(home, in_home(s.path), "missing " + s.path);
                return;
            case Kind::contents: {
                // Comes before the read, so that an absent file is reported by this check and not
                // as a read error.
                expect_in_home(home, s.path, "contents " + s.path);
                const std::string bytes = expect_ok(platform::read_file(within_home(s.path)));
                expect_redacted(s.golden, "the home's file " + s.path + " after " + what_run, bytes, redactions);
                return;
            }
        }
    }
};

// The message with the step it failed at, before the line that accepts the
// new output, which stays the last.
std::string with_place(std::string message, const std::string& place) {
    // The hint counts only as the last line, with no line feed after it. "x\nhint: y" becomes
    // "x\nin <place>\nhint: y"; in other messages the place goes at the end. The search from hint
    // + 1 skips the line feed that the match itself begins with.
    const std::size_t hint = message.rfind("\nhint: ");
    if (hint != std::string::npos && message.find('\n', hint + 1) == std::string::npos)
        return message.insert(hint, "\nin " + place);
    return message + "\nin " + place;
}

void run_case_once(const CaseTest& test) {
    // Fails before a home is made, as a case with an error has no steps to run.
    if (const auto& error = test.file.error) harness::fail(step_place(test, error->line) + ": " + error->message);
    // Made anew on each call, so a repeated run of the case does not see the files of the one
    // before.
    const SandboxHome home = make_sandbox_home();
    CaseRun run(test, home);
    // The first failing step ends the case. Only assertion failures get the place added; other
    // exceptions pass through as they are.
    for (const CaseStep& s : test.file.steps) {
        try {
            run.step(s);
        } catch (const harness::AssertionFailure& failure) {
            // The first lines stay as the same check of a C++ test gives them.
            throw harness::AssertionFailure(with_place(failure.message(), step_place(test, s.line)),
                                            failure.where(), failure.summary());
        }
    }
}

// As a C++ test runs: recorded, and as many times as an update runs it.
void run_case(const void* data) {
    // data is the pointer with_case_files put into the entry, so the cast back to CaseTest must
    // match what is stored there.
    const CaseTest& test = *static_cast<const CaseTest*>(data);
    run_recorded([&test] { run_case_once(test); });
}

CaseTest read_case(const fs::path& path, std::string case_name) {
    CaseTest test;
    test.name = std::string(test_prefix) + case_name;
    test.shown = golden_file_shown(case_name + std::string(case_extension));
    auto text = read_golden_bytes(path);
    if (text) {
        test.file = parse_case(text.value(), case_name, this_system());
    } else {
        test.file.error = CaseError{0, "cannot be read: " + text.error().display()};
    }
    // A case with an error is not ignored, whatever systems it names, so the error shows up as a
    // failure.
    if (!test.file.error && !test.file.runs_here()) {
        std::string systems;
        for (const CaseSystem system : test.file.systems)
            systems += (systems.empty() ? "" : " and ") + std::string(system_name(system));
        test.ignore_reason = "runs on " + systems + " only";
    }
    // The steps are those of this system alone, so a "[linux] pipe" gives no label on windows.
    if (std::any_of(test.file.steps.begin(), test.file.steps.end(),
                    [](const CaseStep& s) { return s.kind == Kind::pipe; }))
        test.labels = "pipeline";
    // Moved last, because the lines above still use the name.
    test.case_name = std::move(case_name);
    return test;
}

}  // namespace

// The values lie within each other: with the home at /t/h, [VUSK_HOME] is /t/h/.vusk and [TMP] is
// /t. The same list fills in what a case gives to its runs and is passed to the comparisons with
// golden files.
Redactions case_redactions(const fs::path& home) {
    return {
        {"[HOME]", platform::path_to_utf8(home)},
        {"[VUSK_HOME]", platform::path_to_utf8(home / ".vusk")},
        {"[DREL]", platform::path_to_utf8(resolve_tool_path())},
        {"[ROOT]", platform::path_to_utf8(package_root())},
        {"[TMP]", platform::path_to_utf8(home.parent_path())},
    };
}

std::vector<harness::TestEntry> with_case_files(std::span<const harness::TestEntry> registry,
                                                const fs::path& golden_folder, std::vector<std::string>& notes) {
    // The cases outlive every run of the registry: the runner holds their entries.
    static std::mutex lock;
    // A deque keeps its elements where they are when it grows at the end, so the pointers in
    // entries made earlier, even by an earlier call, stay valid. A vector would move them.
    static std::deque<CaseTest> cases;
    std::vector<harness::TestEntry> entries(registry.begin(), registry.end());
    std::vector<std::pair<std::string, fs::path>> found;
    std::error_code ec;
    // Errors end the loop without a throw: a folder that cannot be opened gives no cases, and one
    // that fails midway gives those found so far.
    for (fs::directory_iterator it(golden_folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = platform::path_to_utf8(it->path().filename());
        std::error_code kind_ec;
        // A file named just ".case" is skipped, as it would leave an empty case name.
        if (!file.ends_with(case_extension) || file.size() == case_extension.size() || !it->is_regular_file(kind_ec))
            continue;
        found.emplace_back(file.substr(0, file.size() - case_extension.size()), it->path());
    }
    // A directory is listed in no particular order; sorting makes the notes come out the same each
    // time.
    std::sort(found.begin(), found.end());
    const std::lock_guard held(lock);
    for (auto& [case_name, path] : found) {
        const std::string name = std::string(test_prefix) + case_name;
        // Compares only with the registry: two cases cannot share a name, as they come from one
        // folder.
        if (std::any_of(registry.begin(), registry.end(), [&](const auto& e) { return e.name == name; })) {
            notes.push_back(golden_file_shown(case_name + std::string(case_extension)) + " is not run: " + name +
                            " is a test of the suite already; give the case another name");
            continue;
        }
        const CaseTest& test = cases.emplace_back(read_case(path, case_name));
        harness::TestEntry e;
        e.name = test.name;
        e.function_of = run_case;
        e.data = &test;
        e.kind = harness::TestKind::integration;
        e.ignored = !test.ignore_reason.empty();
        e.ignore_reason = test.ignore_reason;
        e.span = {test.shown, 1, 1, 1, 1};
        e.labels = test.labels;
        entries.push_back(e);
    }
    // Puts the cases among the C++ tests by name; entries of equal name keep the order they had.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return entries;
}

}  // namespace golden
