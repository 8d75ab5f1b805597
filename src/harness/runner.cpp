#include "runner.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/system.hpp"
#include "host.hpp"
#include "run.hpp"

namespace harness {

int run_tests(const std::vector<std::string>& args, std::span<const TestEntry> registry) {
    return run_tests_with(args, registry, platform_host());
}

void test_main(int argc, char** argv, std::span<const TestEntry> registry) {
    platform::init_console();
    const int status = run_tests(platform::command_line_args(argc, argv), registry);
    if (status == 0) return;
    std::fflush(nullptr);
    std::exit(101);
}

}  // namespace harness
