#pragma once
// A copy of a tree that another process may still be changing (the sandbox
// home of a test, with whatever its tool left there): nothing outside the
// tree is read or written through a link, the holes of sparse files stay
// holes, and the copy keeps within a budget.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/error.hpp"

namespace platform {

// What copies may write: bytes of file data (holes not counted) and entries
// (files, folders, links), and how much of each is spent. One budget can
// serve several copies.
struct CopyBudget {
    std::uint64_t bytes = 0;
    std::uint64_t entries = 0;
    std::uint64_t bytes_used = 0;
    std::uint64_t entries_used = 0;
};

// An entry that a copy did not make, or not whole, and why: a rule of the
// copy, or the error it met (then also in `error`).
struct LeftOut {
    std::filesystem::path entry;  // relative to the tree's top; empty for the top
    std::string why;
    std::optional<Error> error;

    // An entry left out for the error it met, in the same words on every system.
    static LeftOut failed(std::filesystem::path entry, Error error);
};

// Copies the tree at `from` to `to`, which must not exist yet. The top and
// every folder below it are opened without following a link, and entries
// are read and made relative to the opened folders, so a folder swapped for
// a link meanwhile leads nowhere else. Links are copied as links, the top
// too; on systems where a link can only be opened as what it leads to, it
// is left out. Left out, each with its reason: entries that are neither a
// file, a folder nor a link; a file whose data would pass the budget; what
// comes after the budget's entries are spent; and what met an error, past
// which the copy goes on. A file is kept whole or not at all.
std::vector<LeftOut> copy_tree(const std::filesystem::path& from, const std::filesystem::path& to,
                               CopyBudget& budget);

namespace detail {
// The reasons, in the same words on every system.
std::string too_big(std::uint64_t data, const CopyBudget& budget);
std::string too_many(const CopyBudget& budget);
std::string other_kind(std::string_view kind);
std::string changed();
// The top of the tree was a link (`target`: where it leads, when known).
std::string top_link(std::string_view target);
}  // namespace detail

}  // namespace platform
