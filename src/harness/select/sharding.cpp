#include "harness/select/sharding.hpp"

namespace harness {

platform::Result<std::optional<Shard>> resolve_shard(const std::optional<std::string>& total,
                                                     const std::optional<std::string>& index) {
    if (!total && !index) return std::optional<Shard>();
    const auto not_set = [](const char* name) { return std::string(name) + " is not set"; };
    if (!total) return refused_variable(shard_index_var.name, *index, not_set(total_shards_var.name));
    if (!index) return refused_variable(total_shards_var.name, *total, not_set(shard_index_var.name));
    auto count = total_shards_var.of(total);
    if (!count) return count.error();
    auto position = shard_index_var.of(index);
    if (!position) return position.error();
    if (*position.value() >= *count.value())
        return refused_variable(shard_index_var.name, *index,
                                "it should be below " + std::string(total_shards_var.name) + " (" +
                                    *total + ")");
    return std::optional<Shard>(Shard{*position.value(), *count.value()});
}

void keep_shard(Selection& selection, Shard shard) {
    std::vector<SelectedTest> kept;
    for (std::size_t i = 0; i < selection.tests.size(); ++i)
        if (i % shard.total == shard.index) kept.push_back(selection.tests[i]);
    selection.filtered_out += selection.tests.size() - kept.size();
    selection.tests = std::move(kept);
}

}  // namespace harness
