// The package found at run time, over scratch folders: the process's own
// environment, executable and file system are never asked.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "golden/package.hpp"
#include "golden/suite_variables.hpp"
#include "platform/fs/files.hpp"
#include "platform/text/text.hpp"
#include "support/case_name.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using golden::PackagePlace;

// Lays out the least that counts as a package: the folder of goldens and the tool as a plain file.
// It returns void because a failing ASSERT returns from the function it stands in, which also
// means that a failure here does not stop the caller.
void make_package(const fs::path& root) {
    fs::create_directories(root / "tests/golden/drel");
    fs::create_directories(root / "target/debug");
    ASSERT_TRUE(platform::write_file(root / "target/debug/drel.exe", "tool").ok());
}

// One manifest entry: the runfiles path, a blank, the real path and a line feed. The real path may
// hold blanks itself, as the one below "real pkg" does, so a reader can split only at the first
// blank.
std::string manifest_line(const std::string& runfiles_path, const fs::path& real) {
    return runfiles_path + " " + platform::path_to_utf8(real) + "\n";
}

// The folders every case chooses from:
//   runfiles/golden_drel, runfiles/other_ws  runfiles trees holding a package
//   bare_runfiles/                          a tree laid without it
//   real pkg/                               a package reached only through a manifest
//   MANIFEST, ESCAPED, NO_TOOL, ELSEWHERE   manifests
//   installed/                              a package with its suite program inside
//   compiled/                               a package at the root built for
//   gone/, nowhere/                         nothing at all
class Folders {
public:
    // Builds all the folders for each case, whichever of them the case uses. The manifests hold
    // absolute paths into this scratch folder, so they have to be written at run time.
    Folders() : dir_(test_support::scratch_dir()) {
        for (const char* p : {"runfiles/golden_drel", "runfiles/other_ws", "real pkg", "installed", "compiled"})
            make_package(at(p));
        // Only the folder of goldens, without the tool: a tree that looks right at first and still
        // lacks a part, so that the search has to go on.
        fs::create_directories(at("bare_runfiles/golden_drel/tests/golden/drel"));
        const fs::path real = at("real pkg");
        write("MANIFEST", manifest_line("golden_drel/tests/golden/drel/setup.exitcode",
                                        real / "tests/golden/drel/setup.exitcode") +
                              manifest_line("golden_drel/target/debug/drel.exe", real / "target/debug/drel.exe"));
        // A newer Bazel escapes a path that holds a blank, and marks the line with one.
        std::string escaped;
        // A blank becomes \s and a backslash \b, so "real pkg" is written as real\spkg. On Windows
        // the separators are escaped as well.
        for (char ch : platform::path_to_utf8(real / "target/debug/drel.exe"))
            escaped += ch == ' ' ? "\\s" : ch == '\\' ? "\\b" : std::string(1, ch);
        write("ESCAPED", " golden_drel/target/debug/drel.exe " + escaped + "\n");
        // The setup file alone is listed. The package it belongs to is whole on disk, but the
        // lookup goes by the tool's entry and must pass this manifest over.
        write("NO_TOOL", manifest_line("golden_drel/tests/golden/drel/setup.exitcode",
                                       real / "tests/golden/drel/setup.exitcode"));
        // The tool's entry leads elsewhere than a target/debug/drel.exe, three
        // levels below a package all the same.
        write("ELSEWHERE", manifest_line("golden_drel/target/debug/drel.exe", real / "bin/release/drel"));
    }

    // Only joins the paths and does not look at the disk, which is why it also serves for gone/
    // and nowhere/.
    fs::path at(std::string_view relative) const { return dir_.path() / platform::path_from_utf8(relative); }

private:
    // A method of its own because ASSERT holds a return statement and cannot stand in a
    // constructor.
    void write(const char* name, const std::string& text) {
        ASSERT_TRUE(platform::write_file(at(name), text).ok());
    }
    platform::TempDir dir_;
};

// Turns the short names of a case into the inputs of find_package. The map is copied into the env
// function, since callers pass temporaries, but the folders are held by reference and must outlive
// the inputs.
golden::PackageInputs inputs_for(const Folders& folders, const std::map<std::string, std::string>& env,
                                 std::optional<std::string> program, const std::string& compiled) {
    golden::PackageInputs in;
    // Values name folders of the scratch tree, but TEST_WORKSPACE and empty ones.
    in.env = [&folders, env](const char* name) -> std::optional<platform::NativeString> {
        const auto found = env.find(name);
        if (found == env.end()) return std::nullopt;
        // These values are handed over as they are. TEST_WORKSPACE is a name within the runfiles
        // tree and not a path, and an empty value joined to the scratch folder would become that
        // folder, so the case for empty variables would test something else.
        if (found->second.empty() || std::string_view(name) == golden::test_workspace_var.name)
            return platform::native_from_utf8(found->second);
        return folders.at(found->second).native();
    };
    // Without a program the lookup gets an error in place of a path, as when the system cannot
    // tell where the executable is.
    if (program) in.program = folders.at(*program);
    else in.program = platform::custom_error(platform::ErrorKind::other, "no such thing");
    in.compiled_root = folders.at(compiled);
    // The check and the reader are the ones the library itself offers: they may touch the disk
    // here because the paths they are given lie in the scratch folder.
    in.lacks = golden::package_lacks;
    in.read_file = [](const fs::path& path) { return platform::read_file(path); };
    return in;
}

// One row of the table. Paths are relative to the scratch folder, and the program's path lies two
// levels below the root it stands for: installed/tests/golden_drel means the root installed.
struct LookupCase {
    const char* name;
    std::map<std::string, std::string> env;
    std::optional<std::string> program;  // nothing: its path cannot be told
    std::string compiled;
    // Nothing when no place holds the package; the root is then still the compiled-in one.
    std::optional<PackagePlace> found;
    std::string root;            // the root used
    // Counts the place that was found too. Variables that are unset or empty add no place, while a
    // program whose path cannot be told does count as one.
    std::size_t places_looked;   // each folder once
};

class PackageLookupTable : public testing::TestWithParam<LookupCase> {};

TEST_P(PackageLookupTable, FindsTheFirstPlaceThatHoldsThePackage) {
    const LookupCase& c = GetParam();
    const Folders folders;
    const golden::PackageLookup lookup = golden::find_package(inputs_for(folders, c.env, c.program, c.compiled));
    EXPECT_EQ(lookup.found, c.found);
    EXPECT_EQ(lookup.root, folders.at(c.root));
    EXPECT_EQ(lookup.compiled_root, folders.at(c.compiled));
    // An ASSERT, because the checks below read the last element and the index runs over the whole
    // list.
    ASSERT_EQ(lookup.looked.size(), c.places_looked);
    // All places but the last have to lack something, or the search should have ended there.
    // Writing i + 1 < size() avoids size() - 1, which would wrap round to a huge number for an
    // empty list.
    for (std::size_t i = 0; i + 1 < lookup.looked.size(); ++i)
        EXPECT_FALSE(lookup.looked[i].lacks.empty()) << "place " << i << " lacks nothing, yet the search went on";
    if (c.found) {
        EXPECT_EQ(lookup.looked.back().place, *c.found);
        EXPECT_TRUE(lookup.looked.back().lacks.empty());
    }
}

// The order of places is the runfiles tree, the manifest, the root the program lies in, then the
// compiled-in root. An unreadable manifest with a program in gone/ therefore takes three looks
// before compiled/ is found. With nothing found the four looks are bare_runfiles/golden_drel,
// NO_TOOL, nowhere and gone. When the program's root and the compiled-in root are the same folder,
// it is counted once, under the program.
INSTANTIATE_TEST_SUITE_P(
    Places, PackageLookupTable,
    testing::Values(
        LookupCase{"runfiles tree", {{"RUNFILES_DIR", "runfiles"}, {"TEST_SRCDIR", "runfiles"}},
                   "installed/tests/golden_drel", "compiled", PackagePlace::runfiles_tree,
                   "runfiles/golden_drel", 1},
        LookupCase{"runfiles tree from TEST_SRCDIR alone", {{"TEST_SRCDIR", "runfiles"}}, "gone/tests/golden_drel",
                   "gone", PackagePlace::runfiles_tree, "runfiles/golden_drel", 1},
        LookupCase{"runfiles tree of the workspace Bazel names",
                   {{"RUNFILES_DIR", "runfiles"}, {"TEST_WORKSPACE", "other_ws"}}, "gone/tests/golden_drel",
                   "gone", PackagePlace::runfiles_tree, "runfiles/other_ws", 1},
        LookupCase{"manifest where the tree lacks the package",
                   {{"RUNFILES_DIR", "bare_runfiles"}, {"RUNFILES_MANIFEST_FILE", "MANIFEST"}},
                   "installed/tests/golden_drel", "compiled", PackagePlace::runfiles_manifest, "real pkg", 2},
        LookupCase{"manifest with escaped paths", {{"RUNFILES_MANIFEST_FILE", "ESCAPED"}}, "gone/tests/golden_drel",
                   "gone", PackagePlace::runfiles_manifest, "real pkg", 1},
        LookupCase{"manifest that names no tool", {{"RUNFILES_MANIFEST_FILE", "NO_TOOL"}},
                   "installed/tests/golden_drel", "compiled", PackagePlace::beside_program, "installed", 2},
        LookupCase{"manifest whose tool is not in a package's target/debug", {{"RUNFILES_MANIFEST_FILE", "ELSEWHERE"}},
                   "installed/tests/golden_drel", "compiled", PackagePlace::beside_program, "installed", 2},
        LookupCase{"manifest that cannot be read", {{"RUNFILES_MANIFEST_FILE", "gone/MANIFEST"}},
                   "gone/tests/golden_drel", "compiled", PackagePlace::compiled_in, "compiled", 3},
        LookupCase{"beside the program, before the root built for", {}, "installed/tests/golden_drel", "compiled",
                   PackagePlace::beside_program, "installed", 1},
        LookupCase{"beside the program when the root built for is gone", {}, "installed/tests/golden_drel", "gone",
                   PackagePlace::beside_program, "installed", 1},
        LookupCase{"compiled-in", {}, "gone/tests/golden_drel", "compiled", PackagePlace::compiled_in, "compiled", 2},
        LookupCase{"compiled-in when the program's path cannot be told", {}, std::nullopt, "compiled",
                   PackagePlace::compiled_in, "compiled", 2},
        LookupCase{"empty variables are unset", {{"RUNFILES_DIR", ""}, {"RUNFILES_MANIFEST_FILE", ""}},
                   "installed/tests/golden_drel", "gone", PackagePlace::beside_program, "installed", 1},
        LookupCase{"none: the compiled-in root is used all the same",
                   {{"RUNFILES_DIR", "bare_runfiles"}, {"RUNFILES_MANIFEST_FILE", "NO_TOOL"}},
                   "nowhere/tests/golden_drel", "gone", std::nullopt, "gone", 4},
        LookupCase{"none, the program inside the root built for: looked at once", {}, "gone/tests/golden_drel",
                   "gone", std::nullopt, "gone", 1}),
    test_support::CaseName{});

TEST(PackageLacks, NamesWhatAFolderMissesOfAPackage) {
    // Existence is not enough: the goldens have to be a folder and the tool a file, so each is
    // also tried as the other kind. What is missing is listed with the goldens first, and the
    // order is part of what is compared.
    const struct {
        const char* label;
        std::vector<const char*> folders;
        std::vector<const char*> files;
        std::vector<std::string> lacks;
    } cases[] = {
        {"whole", {"tests/golden/drel", "target/debug"}, {"target/debug/drel.exe"}, {}},
        {"no tool", {"tests/golden/drel"}, {}, {"no target/debug/drel.exe"}},
        {"the tool a folder", {"tests/golden/drel", "target/debug/drel.exe"}, {}, {"no target/debug/drel.exe"}},
        {"the golden folder a file", {"tests/golden", "target/debug"}, {"tests/golden/drel", "target/debug/drel.exe"},
         {"no tests/golden/drel"}},
        {"empty", {}, {}, {"no tests/golden/drel", "no target/debug/drel.exe"}},
    };
    for (const auto& c : cases) {
        const platform::TempDir dir = test_support::scratch_dir();
        // Folders come first because the files are written into them.
        for (const char* f : c.folders) fs::create_directories(dir.path() / f);
        for (const char* f : c.files) ASSERT_TRUE(platform::write_file(dir.path() / f, "x").ok()) << c.label;
        EXPECT_EQ(golden::package_lacks(dir.path()), c.lacks) << c.label;
    }
}

TEST(ManifestEntry, GivesTheRealPathOfTheExactRunfilesPath) {
    const std::string key = "ws/target/debug/drel.exe";
    // The key has to match up to the blank that follows it, so the entry ending in .bak is not
    // taken for it. The line's end is cut off, with its carriage return if there is one. In a line
    // that starts with a blank, /a\sb/c\bd is read as /a b/c\d.
    const struct {
        const char* label;
        std::string manifest;
        std::optional<std::string> expected;
    } cases[] = {
        {"plain", "ws/a /x/a\nws/target/debug/drel.exe /p q/target/debug/drel.exe\n", "/p q/target/debug/drel.exe"},
        {"last line without its line feed", "ws/target/debug/drel.exe /p/drel.exe", "/p/drel.exe"},
        {"CRLF", "ws/target/debug/drel.exe C:/p/drel.exe\r\n", "C:/p/drel.exe"},
        {"escaped", " ws/target/debug/drel.exe /a\\sb/c\\bd\n", "/a b/c\\d"},
        {"a longer runfiles path is another entry", "ws/target/debug/drel.exe.bak /p/x\n", std::nullopt},
        {"an entry without a real path (an empty file)", "ws/target/debug/drel.exe\n", std::nullopt},
        {"absent", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = golden::manifest_entry(c.manifest, key);
        if (c.expected) EXPECT_EQ(found, platform::path_from_utf8(*c.expected)) << c.label;
        else EXPECT_EQ(found, std::nullopt) << c.label;
    }
}

TEST(PackageNote, NamesEveryPlaceWhenNoneHoldsThePackage) {
    const Folders folders;
    // The program's root and the compiled-in root are both gone/ here, so the note lists three
    // places and not four, and names that folder as the one the program is in.
    const auto lookup = golden::find_package(
        inputs_for(folders, {{"RUNFILES_DIR", "bare_runfiles"}, {"RUNFILES_MANIFEST_FILE", "NO_TOOL"}},
                   "gone/tests/golden_drel", "gone"));
    const auto utf8 = [&](const char* p) { return platform::path_to_utf8(folders.at(p)); };
    // Each line names what was looked at and what it lacked. For the manifest that is the manifest
    // file itself and the runfiles path it does not list, as there is no folder to name.
    EXPECT_EQ(golden::package_note(lookup),
              "no place holds this suite's package (tests/golden/drel and target/debug/drel.exe); it looked "
              "at:\n"
              "  " + platform::path_to_utf8(folders.at("bare_runfiles") / "golden_drel") +
                  " (Bazel's runfiles tree, from RUNFILES_DIR): no target/debug/drel.exe\n"
                  "  " + utf8("NO_TOOL") +
                  " (Bazel's runfiles manifest, RUNFILES_MANIFEST_FILE): names no golden_drel/target/debug/drel.exe\n"
                  "  " + utf8("gone") +
                  " (the package this suite program is in): no tests/golden/drel, no target/debug/drel.exe\n"
                  "The tests use the root it was built for. A suite finds its package when it is installed as "
                  "<root>/tests/golden_drel, and under Bazel in its runfiles.");
}

TEST(PackageNote, NamesTheRootOnlyWhenItIsNotTheCompiledInOne) {
    const Folders folders;
    // The program's root is gone, so the search ends at the compiled-in root, and there is nothing
    // to tell.
    const auto at_compiled = golden::find_package(inputs_for(folders, {}, "gone/tests/golden_drel", "compiled"));
    EXPECT_EQ(golden::package_note(at_compiled), std::nullopt);
    // Installed where it was built for: the same root, by the program's path.
    const auto installed_there =
        golden::find_package(inputs_for(folders, {}, "installed/tests/golden_drel", "installed"));
    // The package was found beside the program this time, but the root equals the compiled-in one:
    // what counts for the note is the root and not the kind of place.
    EXPECT_EQ(golden::package_note(installed_there), std::nullopt);

    const auto moved = golden::find_package(inputs_for(folders, {}, "installed/tests/golden_drel", "gone"));
    EXPECT_EQ(golden::package_note(moved), "the package root is " +
                                               platform::path_to_utf8(folders.at("installed")) +
                                               " (the package this suite program is in); this suite was built for " +
                                               platform::path_to_utf8(folders.at("gone")));
    // The program's path is unknown here, which does not matter: the runfiles tree comes first and
    // holds the package.
    const auto bazel = golden::find_package(inputs_for(folders, {{"RUNFILES_DIR", "runfiles"}}, std::nullopt, "gone"));
    EXPECT_EQ(golden::package_note(bazel),
              "the package root is " + platform::path_to_utf8(folders.at("runfiles") / "golden_drel") +
                  " (Bazel's runfiles tree, from RUNFILES_DIR); this suite was built for " +
                  platform::path_to_utf8(folders.at("gone")));
}

}  // namespace
