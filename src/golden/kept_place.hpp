#pragma once
// Where the files of failed tests are kept, decided once for the run from
// GOLDEN_ARTIFACTS, else Bazel's folder for a test's outputs. Under Bazel
// that folder is gone with the test's sandbox, zipped into the test's logs:
// the console then names the zip, and the files kept name the folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "harness/run/test_context.hpp"
#include "harness/select/sharding.hpp"

namespace golden {

struct KeptPlace {
    // Absolute where it could be made so: each failed test's folder is made in it.
    std::filesystem::path root;
    // Where Bazel puts `root` once the test has ended, from the workspace's
    // top: bazel-testlogs/<target>/[shard_<i>_of_<n>/]test.outputs/outputs.zip.
    std::optional<std::string> bazel_zip = {};
    // Below the test's folder, the folder of one run or one try of it
    // ("repeat-7", "try-2", "repeat-7/try-2"); empty: the test's folder itself.
    std::string attempt = {};

    // <root>/<test name>[/<attempt>]
    std::filesystem::path folder(std::string_view test_name) const;
    // The test's folder as the console's line names it: the folder, or the
    // zip and the folder in it.
    std::string shown(std::string_view test_name) const;
};

// The place as the process environment gives it now: GOLDEN_ARTIFACTS when
// set (empty: nothing is kept), else Bazel's TEST_UNDECLARED_OUTPUTS_DIR when
// set and not empty, zipped with the logs of `shard`; nothing when no files
// are to be kept.
std::optional<KeptPlace> kept_place_from_environment(std::optional<harness::Shard> shard);

// Decides this run's place, for the shard the runner resolved, before any
// test runs; a later call changes nothing.
void decide_kept_place(std::optional<harness::Shard> shard);
// This run's place as decided; until then (the run's own check, which needs
// only the root) as the environment gives it.
std::optional<KeptPlace> kept_place();

// The place of one run of a repeated test or one try of a retried one, each
// kept apart so that a later one removes none of an earlier one's files.
KeptPlace attempt_place(KeptPlace place, const harness::Attempt& attempt);

// Removes, as a run or try of a test starts, what an earlier run of the suite
// left in the test's folder and this run would not replace: the first try
// takes away the tries of its run, the first run every folder but those of
// the runs to come (which may already be under way beside it).
void clear_before_attempt(const KeptPlace& place, std::string_view test_name, const harness::Attempt& attempt);

}  // namespace golden
