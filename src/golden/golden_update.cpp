#include "golden_update.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <vector>

#include "golden_store.hpp"
#include "harness/cli/variables.hpp"
#include "platform/fs/files.hpp"
#include "platform/fs/remove_tree.hpp"
#include "platform/system/env.hpp"
#include "platform/system/system.hpp"
#include "platform/text/text.hpp"
#include "suite_variables.hpp"
#include "golden/tool_path.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

struct Updated {
    std::mutex mutex;
    std::vector<std::string> files;
    std::vector<std::string> failed_tests;
};

Updated& updated() {
    static Updated list;
    return list;
}

bool says_the_same(const std::string& old, const GoldenWrite& write) {
    if (old == write.content) return true;
    if (!write.exit_code) return false;
    const auto was = exit_code_in(old);
    return was && was == exit_code_in(write.content);
}

}  // namespace

UpdateMode update_mode() { return update_var.read(platform::env_native); }

platform::Status check_update() {
    if (update_mode() == UpdateMode::off) return platform::ok_status();
    const fs::path tool = resolve_tool_path();
    if (is_default_tool(tool)) return platform::ok_status();
    return harness::refused_variable(
        tool_var.name, platform::path_to_utf8(tool),
        std::string(update_var.name) + " is on, and golden files are written only from the package's own drel (" +
            platform::path_to_utf8(default_tool_path()) + "), which the pipeline tests always run");
}

std::string exit_code_text(std::int32_t code) { return std::to_string(code) + "\n"; }

bool would_change(const fs::path& path, const GoldenWrite& write) {
    const auto old = platform::read_file(path);
    return !old || !says_the_same(old.value(), write);
}

platform::Result<bool> write_golden_file(const fs::path& path, const GoldenWrite& write) {
    if (!would_change(path, write)) return false;
    // Named after the process, so that two updates at once never share one.
    fs::path temp = path.parent_path() /
                    (platform::native_from_utf8(".") + path.filename().native() +
                     platform::native_from_utf8("." + std::to_string(platform::current_process_id()) + ".new"));
    if (platform::Status written = platform::write_file(temp, write.content); !written) {
        platform::remove_tree_quietly(temp);
        return written.error();
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        platform::remove_tree_quietly(temp);
        return platform::from_error_code(ec).with_path(path);
    }
    return true;
}

void note_updated(std::string file) {
    std::lock_guard lock(updated().mutex);
    updated().files.push_back(std::move(file));
}

void note_not_updated(std::string test) {
    std::lock_guard lock(updated().mutex);
    updated().failed_tests.push_back(std::move(test));
}

std::string update_lines() {
    Updated copy;
    {
        std::lock_guard lock(updated().mutex);
        copy.files = updated().files;
        copy.failed_tests = updated().failed_tests;
    }
    std::sort(copy.files.begin(), copy.files.end());
    std::sort(copy.failed_tests.begin(), copy.failed_tests.end());
    const bool checking = update_mode() == UpdateMode::check;
    std::string text;
    for (const auto& file : copy.files) text += (checking ? "would update " : "updated ") + golden_file_shown(file) + "\n";
    for (const auto& test : copy.failed_tests)
        text += (checking ? "not checked: " : "not updated: ") + test + " (a check failed; see its report)\n";
    return text;
}

bool golden_files_would_change() {
    if (update_mode() != UpdateMode::check) return false;
    std::lock_guard lock(updated().mutex);
    return !updated().files.empty();
}

}  // namespace golden
