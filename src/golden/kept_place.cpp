/*
 * Works out from the environment where failed tests' files go and clears what earlier runs left
 * there. decide_kept_place stores the answer once, under a mutex, and kept_place hands out copies
 * of it; until it is stored, kept_place reads the environment afresh and stores nothing.
 * attempt_place narrows such a copy to one run or try, which folder and shown then append to the
 * test's path.
 */
#include "golden/kept_place.hpp"

#include <mutex>
#include <set>
#include <system_error>

#include "golden/suite_variables.hpp"
#include "platform/fs/remove_tree.hpp"
#include "platform/system/env.hpp"
#include "platform/text/text.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// "//pkg/sub:name" is pkg/sub/name under the logs, "//:name" is name.
std::string logs_folder_of(std::string target) {
    if (target.starts_with("//")) target.erase(0, 2);
    if (const auto colon = target.find(':'); colon != std::string::npos)
        target = (colon == 0 ? std::string() : target.substr(0, colon) + "/") + target.substr(colon + 1);
    return target.empty() ? "<target>" : target;
}

// Bazel gives each shard its own logs.
std::string bazel_zip(const std::optional<harness::Shard>& shard) {
    std::string zip = "bazel-testlogs/" + logs_folder_of(bazel_target_var.read(platform::env_text).value_or(""));
    // The index counts from 0 and the folder names from 1: index 0 of 4 gives "/shard_1_of_4".
    if (shard) zip += "/shard_" + std::to_string(shard->index + 1) + "_of_" + std::to_string(shard->total);
    return zip + "/test.outputs/outputs.zip";
}

struct Decided {
    std::mutex mutex;
    // The outer optional tells whether a decision was made; an empty inner one is the decision to
    // keep nothing, which must not be decided again.
    std::optional<std::optional<KeptPlace>> place;
};

Decided& decided() {
    static Decided instance;
    return instance;
}

}  // namespace

fs::path KeptPlace::folder(std::string_view test_name) const {
    fs::path folder = root / platform::path_from_utf8(test_name);
    if (!attempt.empty()) folder /= platform::path_from_utf8(attempt);
    return folder;
}

std::string KeptPlace::shown(std::string_view test_name) const {
    if (!bazel_zip) return platform::path_to_utf8(folder(test_name));
    return *bazel_zip + ", in its folder " + std::string(test_name) + (attempt.empty() ? "" : "/" + attempt) +
           "/ (Bazel zips them there when the test ends)";
}

namespace {

std::string repeat_folder(std::size_t run) { return "repeat-" + std::to_string(run); }

}  // namespace

KeptPlace attempt_place(KeptPlace place, const harness::Attempt& attempt) {
    std::string within;
    if (attempt.run != 0) within = repeat_folder(attempt.run);
    if (attempt.try_number != 0) within += (within.empty() ? "" : "/") + ("try-" + std::to_string(attempt.try_number));
    place.attempt = std::move(within);
    return place;
}

void clear_before_attempt(const KeptPlace& place, std::string_view test_name, const harness::Attempt& attempt) {
    const fs::path test_folder = place.root / platform::path_from_utf8(test_name);
    // Run 0 is a test that is not repeated: its first try clears the whole folder, later tries
    // leave their forerunners alone.
    if (attempt.run == 0) {
        if (attempt.try_number == 1) platform::remove_tree_quietly(test_folder);
        return;
    }
    if (attempt.try_number == 1) platform::remove_tree_quietly(test_folder / repeat_folder(attempt.run));
    if (attempt.run != 1 || attempt.try_number > 1) return;
    std::set<fs::path> to_come;
    // With 3 runs, repeat-1 to repeat-3 stay while a leftover repeat-4 or try-1 goes. This run's
    // own folder is in the set too.
    for (std::size_t run = 1; run <= attempt.runs; ++run) to_come.insert(repeat_folder(run));
    std::error_code ec;
    // A test folder that is not there sets ec, so the loop ends before its first step.
    for (fs::directory_iterator it(test_folder, ec), end; !ec && it != end; it.increment(ec))
        if (!to_come.contains(it->path().filename())) platform::remove_tree_quietly(it->path());
}

std::optional<KeptPlace> kept_place_from_environment(std::optional<harness::Shard> shard) {
    KeptPlace place;
    auto root = artifacts_var.read(platform::env_native);
    // Bazel's folder is asked only when the first variable is unset; set but empty, it ends in
    // nullopt below.
    if (!root) {
        root = bazel_outputs_var.read(platform::env_native);
        if (root && !root->empty()) place.bazel_zip = bazel_zip(shard);
    }
    if (!root || root->empty()) return std::nullopt;
    std::error_code ec;
    fs::path absolute = fs::absolute(*root, ec);
    place.root = ec ? *root : std::move(absolute);
    return place;
}

void decide_kept_place(std::optional<harness::Shard> shard) {
    Decided& d = decided();
    std::lock_guard lock(d.mutex);
    if (!d.place) d.place = kept_place_from_environment(shard);
}

std::optional<KeptPlace> kept_place() {
    Decided& d = decided();
    std::lock_guard lock(d.mutex);
    return d.place ? *d.place : kept_place_from_environment(std::nullopt);
}

}  // namespace golden
