#include "suite_fixture.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "platform/fs/files.hpp"
#include "platform/process/process.hpp"
#include "support/scratch.hpp"

namespace suite_fixture {

PreparedRun prepare_run(const SuiteOptions& options) {
    fs::create_directories(golden_folder);
    for (const auto& [file, content] : conforming_golden) {
        EXPECT_TRUE(platform::write_file(golden_folder / file, content).ok());
    }
    for (const auto& [file, content] : options.golden) {
        if (content) EXPECT_TRUE(platform::write_file(golden_folder / file, *content).ok());
        else fs::remove(golden_folder / file);
    }
    platform::TempDir scratch = test_support::scratch_dir();
    const fs::path dir = scratch.path();
    EXPECT_TRUE(platform::write_file(dir / "rules", options.rules).ok());
    fs::create_directories(dir / "tmp");

    platform::Command command(suite_program);
    for (const auto& a : options.args) command.arg(a);
    command.env("FAKE_DREL_DIR", dir);
    // The sandbox homes go here: TMPDIR on POSIX, TMP on Windows.
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) command.env(name, dir / "tmp");
    if (options.drel_binary) command.env_text("DREL_BINARY", *options.drel_binary);
    for (const auto& [name, value] : options.env) command.env_text(name, value);
    return {std::move(scratch), std::move(command)};
}

void collect(const fs::path& dir, SuiteRun& run) {
    for (const auto& e : fs::directory_iterator(dir / "tmp")) run.left_in_temp.push_back(e.path().string());
    if (fs::exists(dir / "calls")) {
        for (const auto& e : fs::directory_iterator(dir / "calls")) {
            std::istringstream lines(platform::read_file(e.path()).value());
            Call call;
            for (std::string line; std::getline(lines, line);) {
                const auto eq = line.find('=');
                call[line.substr(0, eq)] = line.substr(eq + 1);
            }
            run.calls.push_back(call);
        }
    }
}

SuiteRun run_suite(const SuiteOptions& options) { return run_prepared(prepare_run(options)); }

SuiteRun run_prepared(const PreparedRun& prepared) {
    auto result = platform::run_command(prepared.command);
    if (!result) throw std::runtime_error(result.error().diagnostic());

    SuiteRun run;
    run.status = platform::run_exit_code(result.value());
    run.out = result.value().stdout_bytes;
    run.err = result.value().stderr_bytes;
    collect(prepared.scratch.path(), run);
    return run;
}

}  // namespace suite_fixture
