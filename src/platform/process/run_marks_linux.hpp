#pragma once
// Linux: the mark each run's child gets in its environment,
// GOLDEN_PROCESS_OWNER=<process>:<owner>:<run> (after the marks it
// inherited, comma-separated), which every process it starts inherits. Only
// the platform's Linux files include this.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::detail {

// This process's part of every mark: its pid and a random number.
const std::string& process_mark();
// The prefix of every mark of the owner `owner_id`, ending in ':'.
std::string owner_mark(std::uint64_t owner_id);
// A new run's own mark, under its owner's prefix.
std::string new_run_mark(std::uint64_t owner_id);

// Whether a mark variable's value, marks separated by commas, holds one of
// `mark`'s (a run's own mark, or a prefix ending in ':').
bool marks_hold(std::string_view marks, std::string_view mark);

enum class Carries { yes, no, unknown };
// Whether the process's environment, as it started, carries a mark of
// `mark`'s. Unknown when it reads empty: a process in the middle of an exec
// shows none for a moment, as one started with an empty environment does.
Carries environment_carries(pid_t pid, std::string_view mark);

}  // namespace platform::detail
