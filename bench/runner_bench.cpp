// The runner with N trivial tests driven in process (output thrown away)
// against a raw loop that creates and joins N empty threads.
//
//   runner_bench [--sizes 1000,10000,100000] [--rounds N]

#include <sys/resource.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_stats.hpp"
#include "harness/base/host.hpp"
#include "harness/runner.hpp"
#include "support/fake_host.hpp"

namespace {

void trivial() {}

// CPU time of the whole process so far (user + system, exited threads
// included): a figure that a busy neighbour disturbs less than wall time.
double process_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto secs = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return secs(usage.ru_utime) + secs(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes{1000, 10000, 100000};
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) != "--sizes") continue;
        sizes.clear();
        std::stringstream list(argv[i + 1]);
        for (std::string item; std::getline(list, item, ',');) sizes.push_back(std::stoul(item));
    }
    const int forced_rounds = bench::int_arg(argc, argv, "--rounds", 0);

    // Every report written nowhere and no settings read from the environment,
    // so that only the runner's own work is timed.
    harness_test::FakeHost host;
    host.keep_output = false;
    host.processors = harness::platform_host().available_parallelism();
    std::vector<double> ours_medians;
    for (const std::size_t n : sizes) {
        std::vector<std::string> names;
        names.reserve(n);
        for (std::size_t i = 0; i < n; ++i) names.push_back("test_" + std::to_string(1000000 + i));
        std::vector<harness::TestEntry> registry(n);
        for (std::size_t i = 0; i < n; ++i) {
            registry[i].name = names[i];
            registry[i].function = trivial;
        }
        const std::vector<std::string> args{"runner_bench"};
        std::vector<double> ours_cpu, raw_cpu;
        const auto cpu_of = [](std::vector<double>& sink, const std::function<double()>& side) {
            const double before = process_cpu_seconds();
            const double wall = side();
            sink.push_back(process_cpu_seconds() - before);
            return wall;
        };
        const auto ours = [&] {
            return cpu_of(ours_cpu, [&] { return bench::seconds_of([&] {
                if (harness::run_tests(args, registry, host) != 0) {
                    std::fprintf(stderr, "runner_bench: the run failed\n");
                    std::exit(1);
                }
            }); });
        };
        const auto raw = [&] {
            return cpu_of(raw_cpu, [&] { return bench::seconds_of([&] {
                for (std::size_t i = 0; i < n; ++i) std::thread([] {}).join();
            }); });
        };
        // About the same total time for every size.
        const int rounds = forced_rounds > 0 ? forced_rounds : n <= 1000 ? 30 : n <= 10000 ? 9 : 3;
        const bench::Pairs pairs = bench::alternate(rounds, ours, raw);
        bench::report(std::to_string(n) + " trivial tests", "ms", 1e3, pairs,
                      n == 100000 ? bench::at_most(1.2) : bench::Goal{});
        bench::Pairs cpu{ours_cpu, raw_cpu, {}};
        for (std::size_t i = 0; i < ours_cpu.size(); ++i) cpu.ratio.push_back(ours_cpu[i] / raw_cpu[i]);
        bench::report(std::to_string(n) + " trivial tests, CPU", "ms", 1e3, cpu);
        ours_medians.push_back(bench::spread(pairs.ours).median);
    }
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        const double growth = ours_medians[i] / ours_medians[i - 1];
        const bool has_goal = sizes[i] == 100000 && sizes[i - 1] == 10000;
        std::printf("runner %zu tests / %zu tests: %.2f (median times); %s\n", sizes[i], sizes[i - 1], growth,
                    bench::verdict(growth, has_goal ? bench::at_most(11) : bench::Goal{}).c_str());
    }
    return 0;
}
