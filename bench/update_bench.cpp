// An update of the golden files (GOLDEN_UPDATE=check, which writes nothing)
// against a plain run of the suite, alternating, in a copy of the package:
// an update makes each test's runs twice, so it may cost twice what a plain
// run does and no more.
//
//   update_bench [--rounds N]

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "suite_runs.hpp"

namespace {

using bench::run_quietly;

}  // namespace

int main(int argc, char** argv) {
    const int rounds = bench::int_arg(argc, argv, "--rounds", 50);
    const std::filesystem::path scratch = bench::scratch_folder("update_bench");
    const std::string program =
        bench::copy_package(BENCH_SUITE, bench::golden_of(BENCH_SUITE, BENCH_GOLDEN), BENCH_DREL, scratch / "package")
            .string();

    std::vector<double> update_cpu, plain_cpu;
    const auto update = [&] {
        ::setenv("GOLDEN_UPDATE", "check", 1);
        const bench::Cost c = run_quietly({program});
        ::unsetenv("GOLDEN_UPDATE");
        update_cpu.push_back(c.cpu);
        return c.wall;
    };
    const auto plain = [&] {
        const bench::Cost c = run_quietly({program});
        plain_cpu.push_back(c.cpu);
        return c.wall;
    };
    run_quietly({program});  // warm the file cache for both
    const bench::Pairs wall = bench::alternate(rounds, update, plain);
    bench::report("update (check) wall", "ms", 1e3, wall, bench::at_most(2.1));
    bench::Pairs cpu{update_cpu, plain_cpu, {}};
    for (std::size_t i = 0; i < update_cpu.size(); ++i) cpu.ratio.push_back(update_cpu[i] / plain_cpu[i]);
    bench::report("update (check) CPU", "ms", 1e3, cpu, bench::at_most(2.1));
    return 0;
}
