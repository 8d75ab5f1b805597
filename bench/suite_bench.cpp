// The whole suite against suite_floor, alternating, each started as a child
// with its output thrown away: wall time, and CPU time of the child with all
// it waited for (user + system). The floor makes the runs that the suite
// made once beforehand in a copy of its package whose drel notes them
// (record_drel).
//
//   suite_bench [--rounds N] [--suite PATH] [--drel PATH]
//
// The suite and the floor must run the same drel: pass --drel with --suite
// when the suite comes from another build.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_stats.hpp"

extern char** environ;

namespace {

struct Cost {
    double wall, cpu;
};

Cost run_quietly(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = bench::Clock::now();
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "suite_bench: cannot start %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(bench::Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "suite_bench: %s did not pass\n", argv[0]);
        std::exit(1);
    }
    const auto secs = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {wall, secs(usage.ru_utime) + secs(usage.ru_stime)};
}

std::string string_arg(int argc, char** argv, const std::string& name, std::string fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == name) return argv[i + 1];
    return fallback;
}

namespace fs = std::filesystem;

// The folder of the notes of the suite's runs, made in `scratch`: the suite
// runs once in a copy of its package (the program, its golden folder, and
// record_drel as the tool), so that direct and pipeline runs alike are noted.
fs::path record_runs(const std::string& suite, const std::string& drel, const fs::path& scratch) {
    const fs::path package = scratch / "package";
    fs::path golden = fs::path(suite).parent_path() / "golden" / "drel";  // an installed package's
    if (!fs::is_directory(golden)) golden = BENCH_GOLDEN;
    fs::create_directories(package / "tests" / "golden");
    fs::create_directories(package / "target" / "debug");
    fs::copy(golden, package / "tests" / "golden" / "drel", fs::copy_options::recursive);
    fs::copy_file(suite, package / "tests" / "golden_drel");
    fs::copy_file(BENCH_RECORDER, package / "target" / "debug" / "drel.exe");
    const fs::path notes = scratch / "runs";
    fs::create_directories(notes);
    ::setenv("BENCH_RECORD_DIR", notes.c_str(), 1);
    ::setenv("BENCH_REAL_DREL", drel.c_str(), 1);
    run_quietly({(package / "tests" / "golden_drel").string()});
    ::unsetenv("BENCH_RECORD_DIR");
    ::unsetenv("BENCH_REAL_DREL");
    return notes;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = bench::int_arg(argc, argv, "--rounds", 100);
    const std::string suite = string_arg(argc, argv, "--suite", BENCH_SUITE);
    const std::string drel = string_arg(argc, argv, "--drel", BENCH_DREL);
    char scratch_template[] = "/tmp/suite_bench.XXXXXX";
    if (::mkdtemp(scratch_template) == nullptr) {
        std::perror("suite_bench: a scratch folder");
        return 1;
    }
    const fs::path scratch = scratch_template;
    const std::string runs = record_runs(suite, drel, scratch).string();

    std::vector<double> ours_cpu, floor_cpu, cpu_ratio;
    const auto ours = [&] {
        const Cost c = run_quietly({suite});
        ours_cpu.push_back(c.cpu);
        return c.wall;
    };
    const auto floor = [&] {
        const Cost c = run_quietly({BENCH_FLOOR, drel, runs});
        floor_cpu.push_back(c.cpu);
        return c.wall;
    };
    run_quietly({suite});  // warm the file cache for both
    const bench::Pairs wall = bench::alternate(rounds, ours, floor);
    bench::report("suite wall", "ms", 1e3, wall, bench::at_most(1.03));
    bench::Pairs cpu{ours_cpu, floor_cpu, {}};
    for (std::size_t i = 0; i < ours_cpu.size(); ++i) cpu.ratio.push_back(ours_cpu[i] / floor_cpu[i]);
    bench::report("suite CPU", "ms", 1e3, cpu, bench::at_most(1.05));
    fs::remove_all(scratch);
    return 0;
}
