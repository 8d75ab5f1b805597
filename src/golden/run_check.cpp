#include "golden/run_check.hpp"

#include <iterator>
#include <string>
#include <system_error>

#include "golden/golden_update.hpp"
#include "golden/suite_variables.hpp"
#include "harness/cli/variables.hpp"
#include "platform/text/text.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// The path as the system reaches it: absolute, with links and ".." resolved
// as far as it exists, so that two names of one folder compare equal.
fs::path reached(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : resolved;
}

std::string quoted(const fs::path& path) { return "\"" + platform::path_to_utf8(path) + "\""; }

}  // namespace

platform::Status check_homes_outside_kept(const std::optional<KeptPlace>& place, const HomesFolder& homes,
                                          std::span<const harness::TestEntry> registry) {
    if (!place) return platform::ok_status();
    // Only a folder named after a test is ever removed or replaced; the kept
    // folder itself, and a folder above it, are left as they are.
    const fs::path below = reached(homes.path).lexically_relative(reached(place->root));
    if (below.empty() || below == "." || *below.begin() == "..") return platform::ok_status();
    const std::string first = platform::path_to_utf8(*below.begin());
    for (const harness::TestEntry& entry : registry) {
        if (entry.name != first) continue;
        const char* kept_by = place->bazel_zip ? bazel_outputs_var.name : artifacts_var.name;
        const bool is_it = std::next(below.begin()) == below.end();
        const std::string why = (is_it ? "that is " : "that is inside " + quoted(place->folder(first)) + ", ") +
                                "where " + first + " keeps its files when it fails (" + kept_by +
                                " is set to " + quoted(place->root) + "): each run of " + first +
                                " removes or replaces that folder, and with it the sandbox homes made there; set " +
                                homes.variable.value_or("the temporary folder") + " to a folder outside " +
                                quoted(place->root) + ", or " + kept_by + " to another folder";
        if (homes.variable)
            return harness::refused_variable(*homes.variable, platform::path_to_utf8(homes.path), why);
        return platform::custom_error(platform::ErrorKind::invalid_input,
                                      "the system's temporary folder is " + quoted(homes.path) + ", but " + why);
    }
    return platform::ok_status();
}

harness::RunCheck suite_run_check(std::span<const harness::TestEntry> registry) {
    return [registry]() -> platform::Status {
        if (platform::Status update = check_update(); !update) return update;
        const auto homes = homes_folder();
        // A temporary folder that cannot be had is the start-up note's to tell.
        if (!homes) return platform::ok_status();
        return check_homes_outside_kept(kept_place(), homes.value(), registry);
    };
}

}  // namespace golden
