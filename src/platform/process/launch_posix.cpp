/*
 * Turns a command into the path, argv and environment block that posix_spawn takes, and prepares
 * the file actions and attributes that go with them. launch_of builds the environment first,
 * because the search for a bare program name reads PATH from that finished block. The pointer
 * arrays refer to strings held in the same Launch or in this process's environ, so both must stay
 * unchanged until the spawn is done.
 */
#include "platform/process/launch_posix.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/process/child_process.hpp"

extern char** environ;

namespace platform::posix {

namespace {

// A command has a handful of overrides, so each lookup is a short scan.
ChildEnvironment child_environment(const std::vector<std::pair<std::string, NativeString>>& overrides,
                                   const std::vector<std::string>& removed) {
    // The character after the name is tested too: "PATH" matches "PATH=/bin" and a bare "PATH",
    // but not "PATHS=x".
    const auto is_removed = [&](const char* entry) {
        for (const std::string& name : removed)
            if (std::strncmp(entry, name.c_str(), name.size()) == 0 &&
                (entry[name.size()] == '=' || entry[name.size()] == '\0'))
                return true;
        return false;
    };
    // The override that sets the name `entry` starts with ("NAME=value" or NAME).
    const auto last_override = [&](const char* entry) -> std::size_t {
        // Scanned from the back so that the last value wins: with A=1, B=2, A=3, an entry "A=x"
        // gives index 2. No match gives overrides.size().
        for (std::size_t i = overrides.size(); i-- > 0;) {
            const std::string& name = overrides[i].first;
            if (std::strncmp(entry, name.c_str(), name.size()) == 0 &&
                (entry[name.size()] == '=' || entry[name.size()] == '\0'))
                return i;
        }
        return overrides.size();
    };
    ChildEnvironment env;
    // The entries point into these strings, and a short string keeps its characters inside the
    // object, so a reallocation would leave them dangling. Each index is placed at most once, so
    // this reserve is enough.
    env.own.reserve(overrides.size());
    std::vector<char> placed(overrides.size(), 0);
    const auto place = [&](std::size_t i) {
        placed[i] = 1;
        env.own.push_back(overrides[i].first + "=" + overrides[i].second);
        env.entries.push_back(env.own.back().data());
    };
    std::size_t inherited = 0;
    while (environ && environ[inherited]) ++inherited;
    env.entries.reserve(inherited + overrides.size() + 1);
    for (std::size_t e = 0; e < inherited; ++e) {
        if (is_removed(environ[e])) continue;
        const std::size_t i = last_override(environ[e]);
        // If the inherited block repeats an overridden name, the override takes the first place
        // and the later duplicates are dropped.
        if (i == overrides.size()) env.entries.push_back(environ[e]);
        else if (!placed[i]) place(i);
    }
    // Adds the names that were not inherited. Removal wins over an override of the same name.
    for (const auto& [name, value] : overrides) {
        if (is_removed(name.c_str())) continue;
        const std::size_t i = last_override(name.c_str());
        if (!placed[i]) place(i);
    }
    env.entries.push_back(nullptr);
    return env;
}

bool is_executable_file(const std::string& path) {
    struct stat st {};
    // Folders can pass X_OK as well, hence the test for a regular file.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A bare name is looked up on the PATH of the environment the child gets.
Result<std::string> program_path(const Command& command, const ChildEnvironment& env) {
    const std::string& program = command.program.native();
    if (program.empty() || program.find('/') != std::string::npos) return program;
    // Stands only when the child has no PATH entry; an empty "PATH=" replaces it and searches the
    // current folder alone.
    std::string search = "/usr/local/bin:/usr/bin:/bin";
    for (const char* entry : env.entries)
        if (entry != nullptr && std::string_view(entry).starts_with("PATH=")) search = entry + 5;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = search.find(':', start);
        // "/bin::/opt" gives "/bin", "" and "/opt"; a trailing colon gives one more empty piece.
        std::string candidate = search.substr(start, end == std::string::npos ? end : end - start);
        if (candidate.empty()) candidate.push_back('.');  // an empty entry means the current folder
        candidate += '/';
        candidate += program;
        if (is_executable_file(candidate)) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return detail::program_not_found(command.program, ENOENT);
}

}  // namespace

Result<Launch> launch_of(const Command& command) {
    Launch launch;
    launch.env = child_environment(command.env_overrides, command.env_removed);
    auto path = program_path(command, launch.env);
    if (!path) return path.error();
    launch.path = std::move(path).value();
    launch.args.reserve(command.args.size() + 1);
    launch.args.push_back(command.program.native());
    launch.args.insert(launch.args.end(), command.args.begin(), command.args.end());
    // Taken only once args is complete, since growing it could move the strings.
    for (auto& a : launch.args) launch.argv.push_back(a.data());
    launch.argv.push_back(nullptr);
    return launch;
}

SpawnSetup::SpawnSetup(const std::optional<std::array<int, 3>>& streams, bool new_session) {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (streams)
        for (int target = 0; target < 3; ++target)
            posix_spawn_file_actions_adddup2(&actions, (*streams)[target], target);
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    // Descriptors this process itself inherited without close-on-exec stop here too.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    // The runner ignores SIGPIPE for itself; a child starts with the defaults.
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&empty);
    // An ignored signal stays ignored across exec, so SIGPIPE has to be reset by name.
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &empty);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (streams) {
        // Group 0 means a new group whose id is the child's own pid.
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    } else if (new_session) {
        flags |= POSIX_SPAWN_SETSID;
    }
    // The values set above take effect only through these flags.
    posix_spawnattr_setflags(&attr, flags);
}

SpawnSetup::~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
}

}  // namespace platform::posix
