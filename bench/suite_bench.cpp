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

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "suite_runs.hpp"

namespace {

using bench::run_quietly;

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
    const fs::path program = bench::copy_package(suite, bench::golden_of(suite, BENCH_GOLDEN), BENCH_RECORDER,
                                                 scratch / "package");
    const fs::path notes = scratch / "runs";
    fs::create_directories(notes);
    ::setenv("BENCH_RECORD_DIR", notes.c_str(), 1);
    ::setenv("BENCH_REAL_DREL", drel.c_str(), 1);
    run_quietly({program.string()});
    ::unsetenv("BENCH_RECORD_DIR");
    ::unsetenv("BENCH_REAL_DREL");
    return notes;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = bench::int_arg(argc, argv, "--rounds", 100);
    const std::string suite = string_arg(argc, argv, "--suite", BENCH_SUITE);
    const std::string drel = string_arg(argc, argv, "--drel", BENCH_DREL);
    const fs::path scratch = bench::scratch_folder("suite_bench");
    const std::string runs = record_runs(suite, drel, scratch).string();

    run_quietly({suite});  // warm the file cache for both
    bench::compare("suite", rounds, [&] { return run_quietly({suite}); },
                   [&] { return run_quietly({BENCH_FLOOR, drel, runs}); }, bench::at_most(1.03), bench::at_most(1.05));
    return 0;
}
