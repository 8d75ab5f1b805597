#pragma once
// POSIX: the prepared suite started without waiting for it, as a terminal
// starts a program, for the tests that act on it while it runs (a signal, a
// kill at a chosen moment).

#include <sys/types.h>

#include <filesystem>

#include "suite_fixture.hpp"

namespace suite_fixture {

// In a session of its own, with SIGINT, SIGTERM and SIGHUP at their defaults
// and no signal blocked, even where this test was started with some ignored;
// its input empty, its output and error written to `out` and `err`, its
// environment this process's with the command's variables in their place.
// Its process id; throws when it cannot be started.
pid_t start_in_background(const PreparedRun& prepared, const std::filesystem::path& out,
                          const std::filesystem::path& err);

}  // namespace suite_fixture
