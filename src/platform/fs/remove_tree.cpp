/*
 * Repeats whole passes over a tree until one meets no error, a lasting error turns up or the
 * patience runs out.
 */
#include "platform/fs/remove_tree.hpp"

#include <algorithm>
#include <thread>

namespace platform {

void detail::RemovalErrors::add(Error error) {
    if (!may_pass(error)) lasting = true;
    if (!first) first = std::move(error);
}

Status remove_tree(const std::filesystem::path& path, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    auto pause = std::chrono::milliseconds(10);
    for (;;) {
        // Fresh for each pass, so an error that a later pass no longer meets is forgotten.
        detail::RemovalErrors errors;
        detail::remove_tree_pass(path, errors);
        if (!errors.first) return ok_status();
        if (errors.lasting || std::chrono::steady_clock::now() + pause > deadline) return *errors.first;
        std::this_thread::sleep_for(pause);
        // The pauses run 10, 20, 40, 80, 160, then 200 ms each.
        pause = std::min(pause * 2, std::chrono::milliseconds(200));
    }
}

void remove_tree_quietly(const std::filesystem::path& path) { (void)remove_tree(path); }

}  // namespace platform
