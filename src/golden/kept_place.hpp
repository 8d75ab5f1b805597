#pragma once
// Where the files of failed tests are kept, decided once for the run from
// GOLDEN_ARTIFACTS, else Bazel's folder for a test's outputs. Under Bazel
// that folder is gone with the test's sandbox, zipped into the test's logs:
// the console then names the zip, and the files kept name the folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace golden {

struct KeptPlace {
    // Absolute where it could be made so: each failed test's folder is made in it.
    std::filesystem::path root;
    // Where Bazel puts `root` once the test has ended, from the workspace's
    // top: bazel-testlogs/<target>/[shard_<i>_of_<n>/]test.outputs/outputs.zip.
    std::optional<std::string> bazel_zip = {};

    // <root>/<test name>
    std::filesystem::path folder(std::string_view test_name) const;
    // The test's folder as the console's line names it: the folder, or the
    // zip and the folder in it.
    std::string shown(std::string_view test_name) const;
};

// The place as the process environment gives it now: GOLDEN_ARTIFACTS when
// set (empty: nothing is kept), else Bazel's TEST_UNDECLARED_OUTPUTS_DIR when
// set and not empty; nothing when no files are to be kept.
std::optional<KeptPlace> kept_place_from_environment();

// This run's place, decided at the first call.
const std::optional<KeptPlace>& kept_place();

}  // namespace golden
