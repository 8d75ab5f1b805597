#pragma once
// The suite program's entry: the command line and the registry handed to the
// runner, with what the suite adds around a run of its own (a note when its
// golden folder is missing, the refusal of an update that would mix two
// tools, and the golden files an update rewrote).

#include <span>

#include "harness/base/test_entry.hpp"

namespace golden {

// Returns when the run succeeded; ends the process with its status otherwise.
void suite_main(int argc, char** argv, std::span<const harness::TestEntry> registry);

}  // namespace golden
