// A suite whose one test writes into its sandbox home between its two runs
// and then fails, so that its files are kept: what its replay must put back
// is a state of the home that neither the seed nor the tool made.

#include "golden/commands.hpp"
#include "golden/expect.hpp"
#include "golden/run_in_test.hpp"
#include "golden/sandbox.hpp"
#include "golden/suite_main.hpp"
#include "golden/test_record.hpp"
#include "harness/base/test_entry.hpp"
#include "harness/run/failure.hpp"
#include "platform/fs/files.hpp"

namespace {

void two_runs() {
    const auto home = golden::make_sandbox_home();
    platform::Command first = golden::tool_command(home.path());
    first.arg("stop").arg("--all");
    (void)golden::run_or_fail(first, "failed to run drel stop --all");
    if (const platform::Status written = platform::write_file(home.path() / "between", "written by the test\n");
        !written)
        golden::fail_unexpected(written.error());
    platform::Command second = golden::tool_command(home.path());
    second.arg("list");
    (void)golden::run_or_fail(second, "failed to run drel list");
    harness::fail("failed on purpose, so that its files are kept");
}

constexpr harness::TestEntry registry[] = {[] {
    harness::TestEntry e;
    e.name = "golden_two_runs";
    e.function = golden::recorded<two_runs>;
    return e;
}()};

}  // namespace

int main(int argc, char** argv) {
    golden::suite_main(argc, argv, registry);
    return 0;
}
