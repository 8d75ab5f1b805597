#pragma once
// Whole writes to the console, from test output and from the report, never
// interleave: each takes this lock.

#include <mutex>

namespace harness {

std::mutex& console_mutex();

}  // namespace harness
