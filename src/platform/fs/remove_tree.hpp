#pragma once
// Removal of a whole tree, safely: links inside it are removed as links and
// never followed, whatever their kind, at any depth.

#include <chrono>
#include <filesystem>
#include <optional>

#include "platform/base/error.hpp"

namespace platform {

// How long removal waits out entries that another process holds for a moment
// (an indexer, a virus scanner, a child that has only just ended), or a
// folder that one refills while it is being emptied.
inline constexpr std::chrono::milliseconds removal_patience{1000};

// Deletes the tree below and including `path`. A link inside it (a symbolic
// link, a junction) is removed as a link and never followed, so nothing
// outside the tree is touched; read-only entries and folders without
// permissions are made removable first; paths of any length are handled.
// It goes on past what it cannot delete and gives the first error met; a path
// that does not exist is no error. Errors that may pass by themselves are
// tried again until `patience` is spent.
Status remove_tree(const std::filesystem::path& path,
                   std::chrono::milliseconds patience = removal_patience);
// Does the same, ignoring every error.
void remove_tree_quietly(const std::filesystem::path& path);

namespace detail {
// What one removal pass met: its first error, and whether any error was one
// that waiting will not cure.
struct RemovalErrors {
    std::optional<Error> first;
    bool lasting = false;
    void add(Error error);
};
// One pass over the tree, each OS its own way.
void remove_tree_pass(const std::filesystem::path& path, RemovalErrors& errors);
// Whether the error may pass by itself (a file held open for a moment).
bool may_pass(const Error& error);
}  // namespace detail

}  // namespace platform
