#include "sharding.hpp"

#include "platform/parse_int.hpp"

namespace harness {
namespace {

std::string setting(const char* name, const std::string& value) {
    return std::string(name) + " is set to \"" + value + "\"";
}

platform::Error refusal(std::string message) {
    return platform::custom_error(platform::ErrorKind::invalid_input, std::move(message));
}

}  // namespace

platform::Result<std::optional<Shard>> resolve_shard(const std::optional<std::string>& total,
                                                     const std::optional<std::string>& index) {
    if (!total && !index) return std::optional<Shard>();
    if (!total)
        return refusal(setting(shard_index_var, *index) + ", but " + total_shards_var +
                       " is not set");
    if (!index)
        return refusal(setting(total_shards_var, *total) + ", but " + shard_index_var +
                       " is not set");
    auto count = platform::parse_int<std::size_t>(*total);
    if (!count || count.value() == 0)
        return refusal(setting(total_shards_var, *total) + ", but it should be a positive integer");
    auto position = platform::parse_int<std::size_t>(*index);
    if (!position)
        return refusal(setting(shard_index_var, *index) +
                       ", but it should be a non-negative integer");
    if (position.value() >= count.value())
        return refusal(setting(shard_index_var, *index) + ", but it should be below " +
                       total_shards_var + " (" + *total + ")");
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
