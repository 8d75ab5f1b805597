#pragma once
// POSIX: what posix_spawn is given for one command. The rules live in
// launch_posix.cpp: the environment the child gets and the search for a bare
// program name. Only process_posix.cpp includes this.

#include <spawn.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/process.hpp"

namespace platform::posix {

// The child's environment: the inherited one as it is, with the overrides set
// on top. An overridden name keeps its place and takes the last value given
// for it; a new name comes after, in the order first given; a removed name is
// left out. Inherited entries are not copied: the block points at this
// process's own strings until the child has started.
struct ChildEnvironment {
    ChildEnvironment() = default;
    ChildEnvironment(ChildEnvironment&&) = default;
    ChildEnvironment& operator=(ChildEnvironment&&) = default;
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;

    std::vector<std::string> own;  // the overrides' entries; never grows past its reserve
    std::vector<char*> entries;    // "NAME=value", ending with a null pointer
};

struct Launch {
    Launch() = default;
    // Moved, the vectors keep their buffers, so the pointers stay good; a copy's would not.
    Launch(Launch&&) = default;
    Launch& operator=(Launch&&) = default;
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;

    std::string path;               // the program started: the one found on the search path, or as given
    std::vector<std::string> args;  // argv's storage: the program as given, then the arguments
    std::vector<char*> argv;        // pointers into args, ending with a null pointer
    ChildEnvironment env;
};

// An error when a bare program name is not found on the child's search path.
Result<Launch> launch_of(const Command& command);

// What posix_spawn is given besides the launch. `streams` are placed on the
// child's 0, 1 and 2, and the child leads a new process group, so that its
// whole tree can be ended together; without them it gets this process's own
// three, and its group unless `new_session`. No other descriptor reaches it,
// and it starts with the default signal handling and an empty mask.
class SpawnSetup {
public:
    SpawnSetup(const std::optional<std::array<int, 3>>& streams, bool new_session);
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup();
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
};

}  // namespace platform::posix
