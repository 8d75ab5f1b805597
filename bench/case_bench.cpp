// Case files against scenarios written in C++, in copies of the package:
//   1. a case with the runs and checks of golden_setup against golden_setup
//      itself, each run alone (`--exact`), alternating: wall and CPU time;
//   2. the golden folder with 1,000 generated cases: what reading them costs
//      when the suite starts (`--list` with them, less `--list` without),
//      against a whole run of the suite with them.
//
//   case_bench [--rounds N] [--cases N] [--suite PATH] [--drel PATH]
//
// The cases' golden files are written by the suite itself (GOLDEN_UPDATE=1)
// before anything is timed.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "suite_runs.hpp"

namespace {

namespace fs = std::filesystem;
using bench::run_quietly;

std::string string_arg(int argc, char** argv, const std::string& name, std::string fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == name) return argv[i + 1];
    return fallback;
}

// golden_setup's runs and checks, as a case.
constexpr const char* setup_case =
    "run setup testid\n"
    "exit\n"
    "stderr-has READY:testid\n"
    "exists .vusk/qorm/testid/ready\n";

// Case `n` of the generated ones: a few shapes of what the suite's cases do,
// direct runs and pipelines, the whole standard output, tokens, entries.
std::string generated_case(int n) {
    const std::string id = "id" + std::to_string(n);
    switch (n % 4) {
        case 0:
            return "run setup " + id + "\nexit\nstderr-has READY:" + id + "\nexists .vusk/qorm/" + id + "/ready\n";
        case 1: return "run list\nexit\nstdout\nstderr-has 'No online listeners.'\n";
        case 2: return "run stop " + id + "\nexit\nstderr-has STOPPED:" + id + "\n";
        default:
            return "run setup " + id + "\npipe 'hello world' " + id + " sender\nexit\nstderr-has SENT:" + id +
                   "\n";
    }
}

void write_file(const fs::path& path, const std::string& text) {
    if (!(std::ofstream(path, std::ios::binary) << text)) {
        std::fprintf(stderr, "case_bench: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// The suite of a new copy of the package at `root`, with `cases` (name,
// text) added to its golden folder and their golden files written.
fs::path package_with(const std::string& suite, const std::string& drel, const fs::path& root,
                      const std::vector<std::pair<std::string, std::string>>& cases) {
    const fs::path program = bench::copy_package(suite, bench::golden_of(suite, BENCH_GOLDEN), drel, root);
    for (const auto& [name, text] : cases) write_file(root / "tests" / "golden" / "drel" / (name + ".case"), text);
    if (!cases.empty()) {
        ::setenv("GOLDEN_UPDATE", "1", 1);
        run_quietly({program.string()});
        ::unsetenv("GOLDEN_UPDATE");
    }
    return program;
}

// How many tests `program --list` lists: a case that is not found would be
// a test that selects nothing, timed as if it ran.
int listed(const std::string& program) {
    const std::string text = bench::output_of({program, "--list"});
    int count = 0;
    for (std::size_t at = 0; (at = text.find(": test\n", at)) != std::string::npos; ++at) ++count;
    return count;
}

void expect_listed(const std::string& program, int count) {
    if (listed(program) != count) {
        std::fprintf(stderr, "case_bench: %s lists %d tests, not %d: its case files were not read\n",
                     program.c_str(), listed(program), count);
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = bench::int_arg(argc, argv, "--rounds", 100);
    const int cases = bench::int_arg(argc, argv, "--cases", 1000);
    const std::string suite = string_arg(argc, argv, "--suite", BENCH_SUITE);
    const std::string drel = string_arg(argc, argv, "--drel", BENCH_DREL);
    const fs::path scratch = bench::scratch_folder("case_bench");

    // 1. The same scenario as a case and in C++, in one package.
    const std::string one = package_with(suite, drel, scratch / "one", {{"setup_as_case", setup_case}}).string();
    const std::string none = bench::copy_package(suite, bench::golden_of(suite, BENCH_GOLDEN), drel,
                                                 scratch / "none").string();
    const int registered = listed(none);
    expect_listed(one, registered + 1);
    run_quietly({one});  // warm the file cache
    bench::compare(
        "a case / the same in C++", rounds, [&] { return run_quietly({one, "--exact", "golden_setup_as_case"}); },
        [&] { return run_quietly({one, "--exact", "golden_setup"}); }, bench::at_most(1.05), bench::at_most(1.05));

    // 2. Reading many cases at start, against a run of them all.
    std::vector<std::pair<std::string, std::string>> many;
    char name[32];
    for (int n = 0; n < cases; ++n) {
        std::snprintf(name, sizeof name, "generated_%04d", n);
        many.emplace_back(name, generated_case(n));
    }
    const std::string with = package_with(suite, drel, scratch / "many", many).string();
    expect_listed(with, registered + cases);
    const int whole_rounds = std::max(3, rounds / 10);
    // A listing takes milliseconds: each side's median of a few.
    const auto listing = [](const std::string& program) {
        std::vector<double> walls;
        for (int i = 0; i < 5; ++i) walls.push_back(run_quietly({program, "--list"}).wall);
        return bench::spread(walls).median;
    };
    bench::Pairs start;
    for (int r = 0; r < whole_rounds; ++r) {
        const double listed_with = listing(with);
        const double listed_without = listing(none);
        const double run = run_quietly({with}).wall;
        start.ours.push_back(listed_with - listed_without);
        start.floor.push_back(run);
        start.ratio.push_back((listed_with - listed_without) / run);
    }
    std::printf("(%d cases; ours: reading them at start, --list with them less --list without; floor: a whole run)\n",
                cases);
    bench::report("reading the cases / the run", "ms", 1e3, start, bench::at_most(0.05));
    return 0;
}
