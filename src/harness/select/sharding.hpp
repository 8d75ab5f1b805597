#pragma once
// A slice of the selection for one of several machines, asked for through
// the environment the way build systems that spread test shards do.

#include <cstddef>
#include <optional>
#include <string>

#include "harness/cli/variables.hpp"
#include "harness/select/selection.hpp"
#include "platform/base/error.hpp"

namespace harness {

struct Shard {
    std::size_t index = 0;  // from 0, below total
    std::size_t total = 1;

    bool operator==(const Shard&) const = default;
};

// Nothing when neither variable is set. Both must be set, the total a
// positive integer and the index below it; the error's message is the whole
// refusal and names the variable and its value.
[[nodiscard]] platform::Result<std::optional<Shard>> resolve_shard(
    const std::optional<std::string>& total, const std::optional<std::string>& index);

// Keeps the shard's tests: the test at position i of the selection belongs to
// shard i % total, so every shard differs from the others by at most one
// test. The rest count as filtered out.
void keep_shard(Selection& selection, Shard shard);

}  // namespace harness
