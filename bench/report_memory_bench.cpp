// What a huge changed output costs the suite: golden_list_empty against a
// tool that writes N bytes where none are expected, in each report format
// and with the kept files, and once with them on standard error and a wrong
// exit code. For each: the suite's peak memory (its maximum resident set)
// against N, the size of its report, and its longest line. Last, the whole
// suite with every direct run writing the largest N: its peak against a
// bound that holds whatever the tools write.
//
//   report_memory_bench [--sizes 20,100] [--suite PATH] [--flood PATH]
//
// Sizes are in millions of bytes. Each output is written once as one line
// and once as empty lines (line feeds alone): the first stresses the byte
// lists, the second whatever keeps something per line.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Cost {
    double peak_bytes = 0;
    std::size_t report_bytes = 0;
    std::size_t longest_line = 0;
    int status = -1;
};

// Runs the suite with `extra` added to the environment, reading its report.
Cost run_suite(const std::vector<std::string>& args, const std::vector<std::string>& extra) {
    std::vector<std::string> env_text(extra);
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_text(args);
    std::vector<char*> argv;
    for (auto& a : arg_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        std::fprintf(stderr, "report_memory_bench: cannot start %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    Cost cost;
    std::size_t line = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        cost.report_bytes += static_cast<std::size_t>(n);
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                cost.longest_line = std::max(cost.longest_line, line);
                line = 0;
            } else {
                ++line;
            }
        }
    }
    cost.longest_line = std::max(cost.longest_line, line);
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    cost.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    cost.peak_bytes = static_cast<double>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
    return cost;
}

std::string string_arg(int argc, char** argv, const std::string& name, std::string fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == name) return argv[i + 1];
    return fallback;
}

// The goal: the suite's peak memory at most this many times the output, for
// outputs of tens of megabytes (below, the process's own few megabytes
// weigh more than the output).
constexpr double goal = 3.0;
// And the bound past a few megabytes a stream, where the rest goes to a
// file: the suite's peak memory whatever its tools write, all tests at once.
constexpr double bound_mb = 64.0;

}  // namespace

int main(int argc, char** argv) {
    const std::string suite = string_arg(argc, argv, "--suite", BENCH_SUITE);
    const std::string flood = string_arg(argc, argv, "--flood", BENCH_FLOOD);
    std::vector<std::size_t> sizes;
    std::stringstream list(string_arg(argc, argv, "--sizes", "20,100"));
    for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::stoul(item) * 1000 * 1000);

    const std::filesystem::path kept =
        std::filesystem::temp_directory_path() / ("report_memory_bench." + std::to_string(::getpid()));
    struct Variant {
        const char* name;
        std::vector<std::string> args;
        bool keep;
        bool on_stderr = false;
    };
    const Variant variants[] = {
        {"console", {}, false},
        {"console, files kept", {}, true},
        {"--format json", {"--format", "json"}, false},
        {"--format junit", {"--format", "junit"}, false},
        {"stderr, exit code", {}, false, true},
    };
    bool all_failed = true;  // the test must fail, or the figure measures nothing
    for (const std::size_t size : sizes) {
        for (const std::size_t line : {std::size_t{0}, std::size_t{1}}) {
            for (const Variant& v : variants) {
                std::vector<std::string> args{suite, "--exact", "golden_list_empty"};
                args.insert(args.end(), v.args.begin(), v.args.end());
                std::vector<std::string> env{"DREL_BINARY=" + flood, "BENCH_FLOOD_BYTES=" + std::to_string(size),
                                             "BENCH_FLOOD_LINE=" + std::to_string(line), "GOLDEN_EXPERIMENTAL=1",
                                             "GOLDEN_ARTIFACTS=" + (v.keep ? kept.string() : std::string())};
                if (v.on_stderr) env.emplace_back("BENCH_FLOOD_STDERR=1");
                const Cost c = run_suite(args, env);
                std::error_code ignored;
                std::filesystem::remove_all(kept, ignored);
                const double ratio = c.peak_bytes / static_cast<double>(size);
                const bool met = c.status == 101 && ratio <= goal;
                all_failed = all_failed && c.status == 101;
                std::printf("%4zu MB %-10s %-20s peak %8.1f MB  peak/output %5.2f  report %9zu bytes, "
                            "longest line %8zu; goal <= %.1f: %s\n",
                            size / 1000000, line == 0 ? "one line" : "empty lines", v.name, c.peak_bytes / 1e6,
                            ratio, c.report_bytes, c.longest_line, goal,
                            c.status != 101 ? "not met (the test did not fail)" : met ? "met" : "not met");
                std::fflush(stdout);
            }
        }
    }
    // The bound: every test at once, each direct run of the tool writing the
    // largest size, as a flooding tool does to a whole run of the suite.
    const std::size_t size = sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
    const Cost c = run_suite({suite}, {"DREL_BINARY=" + flood, "BENCH_FLOOD_BYTES=" + std::to_string(size),
                                       "BENCH_FLOOD_LINE=0", "GOLDEN_ARTIFACTS="});
    all_failed = all_failed && c.status == 101;
    std::printf("%4zu MB a run   every test at once             peak %8.1f MB  report %9zu bytes; "
                "goal <= %.0f MB: %s\n",
                size / 1000000, c.peak_bytes / 1e6, c.report_bytes, bound_mb,
                c.status != 101 ? "not met (the tests did not fail)" : c.peak_bytes / 1e6 <= bound_mb ? "met" : "not met");
    return all_failed ? 0 : 1;
}
