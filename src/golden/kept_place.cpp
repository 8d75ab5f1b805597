#include "golden/kept_place.hpp"

#include <set>
#include <system_error>

#include "golden/suite_variables.hpp"
#include "harness/select/sharding.hpp"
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

std::string bazel_zip() {
    std::string zip = "bazel-testlogs/" + logs_folder_of(bazel_target_var.read(platform::env_text).value_or(""));
    // Bazel gives each shard its own logs; the runner's rule tells a shard.
    const auto shard = harness::resolve_shard(platform::env_text(harness::total_shards_var.name),
                                              platform::env_text(harness::shard_index_var.name));
    if (shard && shard.value())
        zip += "/shard_" + std::to_string(shard.value()->index + 1) + "_of_" + std::to_string(shard.value()->total);
    return zip + "/test.outputs/outputs.zip";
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
    if (attempt.run == 0) {
        if (attempt.try_number == 1) platform::remove_tree_quietly(test_folder);
        return;
    }
    if (attempt.try_number == 1) platform::remove_tree_quietly(test_folder / repeat_folder(attempt.run));
    if (attempt.run != 1 || attempt.try_number > 1) return;
    std::set<fs::path> to_come;
    for (std::size_t run = 1; run <= attempt.runs; ++run) to_come.insert(repeat_folder(run));
    std::error_code ec;
    for (fs::directory_iterator it(test_folder, ec), end; !ec && it != end; it.increment(ec))
        if (!to_come.contains(it->path().filename())) platform::remove_tree_quietly(it->path());
}

std::optional<KeptPlace> kept_place_from_environment() {
    KeptPlace place;
    auto root = artifacts_var.read(platform::env_native);
    if (!root) {
        root = bazel_outputs_var.read(platform::env_native);
        if (root && !root->empty()) place.bazel_zip = bazel_zip();
    }
    if (!root || root->empty()) return std::nullopt;
    std::error_code ec;
    fs::path absolute = fs::absolute(*root, ec);
    place.root = ec ? *root : std::move(absolute);
    return place;
}

const std::optional<KeptPlace>& kept_place() {
    static const std::optional<KeptPlace> place = kept_place_from_environment();
    return place;
}

}  // namespace golden
