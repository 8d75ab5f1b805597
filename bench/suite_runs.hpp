#pragma once
// What the benchmarks of the whole suite share: a child run with its output
// thrown away, timed with all it waited for, and a copy of a package.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_stats.hpp"

extern char** environ;

namespace bench {

struct Cost {
    double wall, cpu;
};

// Wall time, and CPU time of the child with all it waited for (user +
// system). A child that does not end with status 0 ends the benchmark.
inline Cost run_quietly(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "bench: cannot start %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string command;
        for (const auto& a : args) command += " " + a;
        std::fprintf(stderr, "bench:%s did not pass\n", command.c_str());
        std::exit(1);
    }
    const auto secs = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {wall, secs(usage.ru_utime) + secs(usage.ru_stime)};
}

// Rounds of `ours` against `floor`, alternating, reported in wall time and
// in CPU time, each against its goal.
inline void compare(const std::string& name, int rounds, const std::function<Cost()>& ours,
                    const std::function<Cost()>& floor, Goal wall_goal, Goal cpu_goal) {
    std::vector<double> ours_cpu, floor_cpu;
    const Pairs wall = alternate(
        rounds,
        [&] {
            const Cost c = ours();
            ours_cpu.push_back(c.cpu);
            return c.wall;
        },
        [&] {
            const Cost c = floor();
            floor_cpu.push_back(c.cpu);
            return c.wall;
        });
    report(name + " wall", "ms", 1e3, wall, wall_goal);
    Pairs cpu{ours_cpu, floor_cpu, {}};
    for (std::size_t i = 0; i < ours_cpu.size(); ++i) cpu.ratio.push_back(ours_cpu[i] / floor_cpu[i]);
    report(name + " CPU", "ms", 1e3, cpu, cpu_goal);
}

// The standard output of a child, its standard error thrown away.
inline std::string output_of(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "bench: cannot start %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return text;
}

// A package at `root` as the suite finds it from its own path: the program
// at tests/golden_drel, a copy of `golden` at tests/golden/drel, `tool` at
// target/debug/drel.exe. Its program, root/tests/golden_drel.
inline std::filesystem::path copy_package(const std::filesystem::path& suite, const std::filesystem::path& golden,
                                          const std::filesystem::path& tool, const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    fs::create_directories(root / "tests" / "golden");
    fs::create_directories(root / "target" / "debug");
    fs::copy(golden, root / "tests" / "golden" / "drel", fs::copy_options::recursive);
    fs::copy_file(suite, root / "tests" / "golden_drel");
    fs::copy_file(tool, root / "target" / "debug" / "drel.exe");
    return root / "tests" / "golden_drel";
}

// The golden folder of the package `suite` belongs to: an installed
// package's beside it, else `fallback` (the source tree's, for a build).
inline std::filesystem::path golden_of(const std::filesystem::path& suite, const std::filesystem::path& fallback) {
    const auto beside = suite.parent_path() / "golden" / "drel";
    return std::filesystem::is_directory(beside) ? beside : fallback;
}

// A new folder under /tmp, named after `what`, removed when the process
// ends through exit (also when a run fails).
inline std::filesystem::path scratch_folder(const char* what) {
    static std::vector<std::filesystem::path> made;
    std::string name = std::string("/tmp/") + what + ".XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
        std::perror("bench: a scratch folder");
        std::exit(1);
    }
    if (made.empty())
        std::atexit([] {
            std::error_code ec;
            for (const auto& folder : made) std::filesystem::remove_all(folder, ec);
        });
    made.push_back(name);
    return name;
}

}  // namespace bench
