// run_command against the raw floor of raw_run.hpp: starting a trivial child,
// and draining a child that writes a lot on both streams, into memory and,
// past the threshold of a stream held in memory, into files.
//
//   process_bench [--spawn-rounds N] [--spawn-batch N] [--drain-rounds N] [--drain-mib N]

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench_stats.hpp"
#include "platform/fs/temp_dir.hpp"
#include "platform/process/process.hpp"
#include "raw_run.hpp"

namespace {

void expect(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "process_bench: %s\n", what);
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int spawn_rounds = bench::int_arg(argc, argv, "--spawn-rounds", 30);
    const int batch = bench::int_arg(argc, argv, "--spawn-batch", 100);
    const int drain_rounds = bench::int_arg(argc, argv, "--drain-rounds", 8);
    const int mib = bench::int_arg(argc, argv, "--drain-mib", 256);

    const char* trivial = "/bin/true";
    const auto ours_spawn = [&] {
        return bench::seconds_of([&] {
            for (int i = 0; i < batch; ++i) {
                auto run = platform::run_command(platform::Command(trivial));
                expect(run && run.value().status.code == 0u, "our run of /bin/true failed");
            }
        }) / batch;
    };
    const auto raw_spawn = [&] {
        return bench::seconds_of([&] {
            for (int i = 0; i < batch; ++i) {
                char arg0[] = "true";
                expect(bench::raw_run(trivial, {arg0}).status == 0, "raw run of /bin/true failed");
            }
        }) / batch;
    };
    bench::report("spawn /bin/true (per run)", "us", 1e6,
                  bench::alternate(spawn_rounds, ours_spawn, raw_spawn), bench::at_most(1.05));

    const std::string size = std::to_string(mib);
    const std::size_t expected = static_cast<std::size_t>(mib) << 20;
    const auto ours_drain = [&] {
        return bench::seconds_of([&] {
            platform::Command command(BENCH_CHATTER);
            command.arg(size);
            auto run = platform::run_command(command);
            expect(run && run.value().stdout_bytes.size() == expected &&
                       run.value().stderr_bytes.size() == expected,
                   "our drain lost bytes");
        });
    };
    const auto raw_drain = [&] {
        return bench::seconds_of([&] {
            std::string arg0 = BENCH_CHATTER, arg1 = size;
            auto run = bench::raw_run(BENCH_CHATTER, {arg0.data(), arg1.data()});
            expect(run.out.size() == expected && run.err.size() == expected, "raw drain lost bytes");
        });
    };
    bench::report("drain 2 x " + size + " MiB", "ms", 1e3,
                  bench::alternate(drain_rounds, ours_drain, raw_drain), bench::at_least(0.9), true);

    // The same streams past the threshold of memory, going on in files:
    // what a flooding tool costs in time for the bound in memory.
    const auto temp = platform::system_temp_dir();
    expect(bool(temp), "no temporary folder");
    const auto ours_spill = [&] {
        return bench::seconds_of([&] {
            platform::Command command(BENCH_CHATTER);
            command.arg(size);
            command.spill = std::make_shared<platform::SpillFolder>(temp.value());
            auto run = platform::run_command(command);
            expect(run && run.value().stdout_bytes.spilled() && run.value().stdout_bytes.size() == expected &&
                       run.value().stderr_bytes.size() == expected,
                   "our drain into files lost bytes");
        });
    };
    bench::report("drain 2 x " + size + " MiB into files", "ms", 1e3,
                  bench::alternate(drain_rounds, ours_spill, raw_drain), bench::at_least(0.5), true);
    return 0;
}
