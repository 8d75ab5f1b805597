#pragma once
// Where the suite finds its package, the golden folder and the tool, at run
// time. Places are looked at in this order, and the first that holds both
// is the package root:
//   1. Bazel's runfiles, when the suite runs as a Bazel test: the tree
//      (RUNFILES_DIR, then TEST_SRCDIR, each joined with the workspace's
//      name), then the manifest (RUNFILES_MANIFEST_FILE) where no tree is laid;
//   2. the package the suite program sits in, <root>/tests/golden_drel, from
//      the running executable's own path;
//   3. the root compiled into the suite when it was built.
// When none holds the package, the compiled-in root is used all the same, so
// that the tests fail naming the paths they would have read.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "golden/package_layout.hpp"
#include "platform/base/error.hpp"
#include "platform/text/text.hpp"

namespace golden {

// The workspace's name in WORKSPACE, for a Bazel that does not say it
// (Bazel's variables are rows of suite_variables.hpp).
inline constexpr std::string_view default_workspace = "golden_drel";

enum class PackagePlace { runfiles_tree, runfiles_manifest, beside_program, compiled_in };

// What the lookup is given; process_package_inputs gives this process's own.
struct PackageInputs {
    // A variable of the environment in its native form; nothing when unset.
    std::function<std::optional<platform::NativeString>(const char* name)> env;
    // The running executable, or why it could not be told.
    platform::Result<std::filesystem::path> program = std::filesystem::path();
    std::filesystem::path compiled_root;
    // What the folder lacks of a package, in words; nothing when it holds one.
    std::function<std::vector<std::string>(const std::filesystem::path& root)> lacks;
    // A whole file, for the runfiles manifest.
    std::function<platform::Result<std::string>(const std::filesystem::path&)> read_file;
};

// One place looked at.
struct PackageLook {
    PackagePlace place;
    // The place in words, for the notes.
    std::string how;
    // The folder it gives as the root; for a manifest that gives none, the manifest.
    std::filesystem::path where;
    // Why it does not count; empty when it holds the package.
    std::vector<std::string> lacks;
};

struct PackageLookup {
    // Every place looked at, in order; when one holds the package, it is the last.
    std::vector<PackageLook> looked;
    // The package root the suite uses.
    std::filesystem::path root;
    // Where that root was found; nothing when no place holds the package.
    std::optional<PackagePlace> found;
    std::filesystem::path compiled_root;
};

PackageLookup find_package(const PackageInputs& inputs);

// What the folder lacks on the file system: the golden folder, the tool.
std::vector<std::string> package_lacks(const std::filesystem::path& root);

// The real path the manifest gives for a runfiles path, when it names it.
std::optional<std::filesystem::path> manifest_entry(std::string_view manifest, std::string_view runfiles_path);

// This process's inputs: its environment, its executable, its compiled-in root
// and the file system.
PackageInputs process_package_inputs();

// The lookup of this process, made at the first call: the package cannot
// change during a run.
const PackageLookup& package();
// package().root
std::filesystem::path package_root();

// The run's note, without its "note: ": every place looked at, when none
// holds the package; the root used, when it is not the compiled-in one;
// nothing otherwise.
std::optional<std::string> package_note(const PackageLookup& lookup);

}  // namespace golden
