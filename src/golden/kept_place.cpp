#include "golden/kept_place.hpp"

#include <system_error>

#include "golden/suite_variables.hpp"
#include "harness/select/sharding.hpp"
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
    return root / platform::path_from_utf8(test_name);
}

std::string KeptPlace::shown(std::string_view test_name) const {
    if (!bazel_zip) return platform::path_to_utf8(folder(test_name));
    return *bazel_zip + ", in its folder " + std::string(test_name) + "/ (Bazel zips them there when the test ends)";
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
