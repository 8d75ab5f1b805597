/*
 * Finds the folder that holds both the golden files and the tool, and words a note about the
 * outcome. find_package tries the places in turn through a Search, which records each look and its
 * shortcomings, and it stops at the first folder that lacks nothing. The environment, the file
 * system and the program's path reach it only through PackageInputs, so a lookup can run on
 * made-up ones. package() runs it once on the process's own inputs and keeps the result, from
 * which package_root and package_note can draw.
 */
#include "package.hpp"

#include <system_error>

#include "package_root.hpp"
#include "platform/fs/files.hpp"
#include "platform/system/env.hpp"
#include "platform/system/system.hpp"
#include "suite_variables.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// A manifest line that starts with a blank has its two paths escaped:
// "\s" for a blank, "\n" for a line feed, "\b" for a backslash.
std::string unescape_manifest(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Other pairs and a lone backslash at the end stay as they are: "a\sb" becomes "a b",
        // "a\xb" is unchanged.
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next == 's' || next == 'n' || next == 'b') {
                out += next == 's' ? ' ' : next == 'n' ? '\n' : '\\';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The folder that holds `relative` (forward slashes) at `path`'s end, when
// `path` ends with it.
std::optional<fs::path> root_above(const fs::path& path, std::string_view relative) {
    fs::path root = path;
    const fs::path tail = platform::path_from_utf8(relative);
    std::vector<fs::path> parts(tail.begin(), tail.end());
    // Compares from the last part upwards, dropping one part per match: /w/target/debug/drel.exe
    // with target/debug/drel.exe leaves /w, while /w/debug/drel.exe fails when "w" meets "target".
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (root.filename() != *part) return std::nullopt;
        root = root.parent_path();
    }
    return root;
}

// Two spellings of one folder, trailing separators and "." aside.
bool same_root(const fs::path& a, const fs::path& b) {
    // Joining with "" adds a trailing separator, so /a/b, /a/b/ and /a/b/. all become /a/b/. The
    // comparison is of text alone: a link and its target count as two folders.
    return (a / "").lexically_normal() == (b / "").lexically_normal();
}

// Gathers the looks of one lookup. It refers to the inputs without copying them, so they must
// outlive it, and result() moves the lookup out, so it is the last call.
class Search {
public:
    explicit Search(const PackageInputs& inputs) : in_(inputs) { out_.compiled_root = in_.compiled_root; }

    // The variable's path; an empty value counts as unset.
    std::optional<fs::path> value(const harness::Variable<harness::PathReader>& var) const {
        auto path = var.read(in_.env);
        if (!path || path->empty()) return std::nullopt;
        return path;
    }

    // Looks at the folder; true when it holds the package. A folder already
    // looked at is not looked at again.
    bool folder(PackagePlace place, std::string how, const fs::path& root) {
        // Skipping a folder seen before loses nothing: had it held the package, the search would
        // have ended there.
        for (const PackageLook& seen : out_.looked)
            if (same_root(seen.where, root)) return false;
        out_.looked.push_back({place, std::move(how), root, in_.lacks(root)});
        if (!out_.looked.back().lacks.empty()) return false;
        out_.root = root;
        out_.found = place;
        return true;
    }

    // A place that gives no folder to look at, and why.
    void without_folder(PackagePlace place, std::string how, const fs::path& where, std::string why) {
        out_.looked.push_back({place, std::move(how), where, {std::move(why)}});
    }

    PackageLookup result() && {
        // With no place found, the root is still set to the compiled-in one, while found stays
        // empty to tell the two cases apart.
        if (!out_.found) out_.root = out_.compiled_root;
        return std::move(out_);
    }

private:
    const PackageInputs& in_;
    PackageLookup out_;
};

// Falls back to the path as given when it cannot be made absolute.
fs::path absolute_or_same(const fs::path& path) {
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    return ec ? path : full;
}

}  // namespace

std::optional<fs::path> manifest_entry(std::string_view manifest, std::string_view runfiles_path) {
    while (!manifest.empty()) {
        const std::size_t end = manifest.find('\n');
        std::string_view line = manifest.substr(0, end);
        // The line is taken off before it is examined, so each continue below moves on; a last
        // line without a line feed empties the manifest.
        manifest.remove_prefix(end == std::string_view::npos ? manifest.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const bool escaped = line.starts_with(' ');
        if (escaped) line.remove_prefix(1);
        // The first blank ends the key. In a plain line the target may hold further blanks; in an
        // escaped one they are written "\s", so " a\sb /x\sy" maps "a b" to "/x y". A line without
        // a target is passed over.
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos || blank + 1 == line.size()) continue;
        const std::string key = escaped ? unescape_manifest(line.substr(0, blank)) : std::string(line.substr(0, blank));
        if (key != runfiles_path) continue;
        const std::string_view target = line.substr(blank + 1);
        return platform::path_from_utf8(escaped ? unescape_manifest(target) : std::string(target));
    }
    return std::nullopt;
}

std::vector<std::string> package_lacks(const fs::path& root) {
    std::vector<std::string> lacks;
    std::error_code ec;
    // With ec, a folder that cannot be examined counts as lacking instead of throwing.
    if (!fs::is_directory(root / platform::path_from_utf8(golden_dir_in_package), ec))
        lacks.push_back("no " + std::string(golden_dir_in_package));
    if (!fs::is_regular_file(root / platform::path_from_utf8(tool_in_package), ec))
        lacks.push_back("no " + std::string(tool_in_package));
    return lacks;
}

PackageLookup find_package(const PackageInputs& in) {
    Search search(in);

    // Bazel's runfiles first: they are what the test declared, and on a
    // remote executor the only copy of the package there is.
    const auto workspace_value = search.value(test_workspace_var);
    const fs::path workspace = workspace_value ? *workspace_value : fs::path(default_workspace);
    // Both variables may name the same tree; the second look is then dropped by Search.
    for (const auto* var : {&runfiles_dir_var, &test_srcdir_var}) {
        const auto dir = search.value(*var);
        if (!dir) continue;
        const std::string how = std::string("Bazel's runfiles tree, from ") + var->name;
        if (search.folder(PackagePlace::runfiles_tree, how, absolute_or_same(*dir) / workspace))
            return std::move(search).result();
    }
    if (const auto manifest_value = search.value(runfiles_manifest_var)) {
        const fs::path manifest = absolute_or_same(*manifest_value);
        const std::string how = std::string("Bazel's runfiles manifest, ") + runfiles_manifest_var.name;
        // The tool's entry gives the root; the golden folder must be beside it.
        const std::string key = platform::path_to_utf8(workspace) + "/" + std::string(tool_in_package);
        // Each branch that fails leaves its reason among the looks, and the search goes on to the
        // program's own place.
        const auto text = in.read_file(manifest);
        if (!text) {
            search.without_folder(PackagePlace::runfiles_manifest, how, manifest,
                                  "cannot be read: " + text.error().display());
        } else if (const auto tool = manifest_entry(text.value(), key); !tool) {
            search.without_folder(PackagePlace::runfiles_manifest, how, manifest, "names no " + key);
        } else if (const auto root = root_above(*tool, tool_in_package); !root) {
            search.without_folder(PackagePlace::runfiles_manifest, how, manifest,
                                  "maps " + key + " to " + platform::path_to_utf8(*tool) +
                                      ", which is not the " + std::string(tool_in_package) + " of a folder");
        } else if (search.folder(PackagePlace::runfiles_manifest, how, *root)) {
            return std::move(search).result();
        }
    }

    // The package the program sits in comes before the root it was built
    // for: a copy of a package runs with its own files, not the original's.
    const std::string beside = "the package this suite program is in";
    // Two steps up from the program give the root: /r/tests/golden_drel leads to /r. Without a
    // path there is no folder to look at, only a reason to record.
    if (!in.program || in.program.value().empty()) {
        search.without_folder(PackagePlace::beside_program, beside, fs::path(),
                              "this program's own path cannot be told" +
                                  (in.program ? std::string() : ": " + in.program.error().display()));
    } else if (search.folder(PackagePlace::beside_program, beside, in.program.value().parent_path().parent_path())) {
        return std::move(search).result();
    }

    // The answer can be ignored: found or not, result() gives this same root.
    search.folder(PackagePlace::compiled_in, "the root this suite was built for", in.compiled_root);
    return std::move(search).result();
}

PackageInputs process_package_inputs() {
    PackageInputs in;
    in.env = [](const char* name) { return platform::env_native(name); };
    in.program = platform::current_executable();
    in.compiled_root = compiled_package_root();
    in.lacks = package_lacks;
    in.read_file = [](const fs::path& path) { return platform::read_file(path); };
    return in;
}

const PackageLookup& package() {
    // Initialized once even when several threads call first; later changes to the environment have
    // no effect.
    static const PackageLookup lookup = find_package(process_package_inputs());
    return lookup;
}

fs::path package_root() { return package().root; }

std::optional<std::string> package_note(const PackageLookup& lookup) {
    if (!lookup.found) {
        std::string note = "no place holds this suite's package (" + std::string(golden_dir_in_package) +
                           " and " + std::string(tool_in_package) + "); it looked at:\n";
        for (const PackageLook& look : lookup.looked) {
            note += "  " + (look.where.empty() ? std::string("(no path)") : platform::path_to_utf8(look.where)) +
                    " (" + look.how + "):";
            // A space goes before the first reason and a comma before the others: ": no a, no b".
            for (std::size_t i = 0; i < look.lacks.size(); ++i) note += (i ? ", " : " ") + look.lacks[i];
            note += "\n";
        }
        note += "The tests use the root it was built for. A suite finds its package when it is installed as "
                "<root>/tests/golden_drel, and under Bazel in its runfiles.";
        return note;
    }
    // No note when the root is the compiled-in one, whichever place led there.
    if (same_root(lookup.root, lookup.compiled_root)) return std::nullopt;
    // The last look is the one that succeeded, because find_package stops there; this relies on
    // found being set only by such a look.
    return "the package root is " + platform::path_to_utf8(lookup.root) + " (" + lookup.looked.back().how +
           "); this suite was built for " + platform::path_to_utf8(lookup.compiled_root);
}

}  // namespace golden
