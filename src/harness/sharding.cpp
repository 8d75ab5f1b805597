#include "sharding.hpp"

#include "platform/text/parse_int.hpp"

namespace harness {

platform::Result<std::optional<Shard>> resolve_shard(const std::optional<std::string>& total,
                                                     const std::optional<std::string>& index) {
    if (!total && !index) return std::optional<Shard>();
    const auto not_set = [](const char* name) { return std::string(name) + " is not set"; };
    if (!total) return refused_variable(shard_index_var, *index, not_set(total_shards_var));
    if (!index) return refused_variable(total_shards_var, *total, not_set(shard_index_var));
    auto count = platform::parse_int<std::size_t>(*total);
    if (!count || count.value() == 0) return refused_variable(total_shards_var, *total);
    auto position = platform::parse_int<std::size_t>(*index);
    if (!position) return refused_variable(shard_index_var, *index);
    if (position.value() >= count.value())
        return refused_variable(shard_index_var, *index,
                                "it should be below " + std::string(total_shards_var) + " (" +
                                    *total + ")");
    return std::optional<Shard>(Shard{position.value(), count.value()});
}

void keep_shard(Selection& selection, Shard shard) {
    std::vector<SelectedTest> kept;
    for (std::size_t i = 0; i < selection.tests.size(); ++i)
        if (i % shard.total == shard.index) kept.push_back(selection.tests[i]);
    selection.filtered_out += selection.tests.size() - kept.size();
    selection.tests = std::move(kept);
}

}  // namespace harness
