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

    const auto update = [&] {
        ::setenv("GOLDEN_UPDATE", "check", 1);
        const bench::Cost c = run_quietly({program});
        ::unsetenv("GOLDEN_UPDATE");
        return c;
    };
    run_quietly({program});  // warm the file cache for both
    bench::compare("update (check)", rounds, update, [&] { return run_quietly({program}); }, bench::at_most(2.1),
                   bench::at_most(2.1));
    return 0;
}
