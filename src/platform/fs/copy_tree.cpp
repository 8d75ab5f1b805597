#include "platform/fs/copy_tree.hpp"

namespace platform {

LeftOut LeftOut::failed(std::filesystem::path entry, Error error) {
    std::string why = "not kept: " + error.display();
    return {std::move(entry), std::move(why), std::move(error)};
}

}  // namespace platform

namespace platform::detail {

std::string too_big(std::uint64_t data, const CopyBudget& budget) {
    return "not kept: its " + std::to_string(data) + " bytes of data would pass the " +
           std::to_string(budget.bytes) + " bytes kept in all (" +
           std::to_string(budget.bytes - budget.bytes_used) + " left)";
}

std::string too_many(const CopyBudget& budget) {
    return "not kept, nor what comes after it here: " + std::to_string(budget.entries) +
           " entries kept in all";
}

std::string other_kind(std::string_view kind) {
    return "not kept: " + std::string(kind) + ", neither a file, a folder nor a link";
}

std::string changed() { return "not kept: it changed while it was being copied"; }

std::string top_link(std::string_view target) {
    return (target.empty() ? std::string("a link") : "a link to " + std::string(target)) +
           " when the test ended: kept as that link, what it leads to not copied";
}

}  // namespace platform::detail
