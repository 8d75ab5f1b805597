#include "suite_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "platform/fs/files.hpp"
#include "platform/process/process.hpp"
#include "support/scratch.hpp"

namespace suite_fixture {

namespace {

// Where the conforming golden files are kept between runs of the tests, and
// the file that says they are whole, written last.
const fs::path conforming_folder = fixture_root / "conforming";
const fs::path conforming_made = conforming_folder / ".made";

// The fake's rules and the suite's temporary folder in `dir`, and the command
// that starts the suite with them.
platform::Command suite_command(const fs::path& dir, const SuiteOptions& options) {
    EXPECT_TRUE(platform::write_file(dir / "rules", options.rules).ok());
    fs::create_directories(dir / "tmp");
    platform::Command command(options.program.value_or(suite_program));
    for (const auto& a : options.args) command.arg(a);
    command.env("FAKE_DREL_DIR", dir);
    // The sandbox homes go here: TMPDIR on POSIX, TMP on Windows.
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) command.env(name, dir / "tmp");
    if (options.drel_binary) command.env_text("DREL_BINARY", *options.drel_binary);
    for (const auto& [name, value] : options.env) command.env_text(name, value);
    return command;
}

bool conforming_is_fresh() {
    std::error_code ec;
    const auto made = fs::last_write_time(conforming_made, ec);
    if (ec) return false;
    for (const fs::path& input : {suite_program, fs::path(FAKE_DREL)}) {
        const auto built = fs::last_write_time(input, ec);
        if (ec || built > made) return false;
    }
    return true;
}

// The suite writes every golden file of its passing tests into an empty
// golden folder; they are then copied aside. A test the fake does not pass
// (a scenario it was not taught) has none: it is named on standard error,
// and fails in the runs that need it.
void make_conforming() {
    fs::remove_all(golden_folder);
    fs::create_directories(golden_folder);
    const platform::TempDir scratch = test_support::scratch_dir();
    const platform::Command command = suite_command(scratch.path(), {.env = {update_on}});
    auto result = platform::run_command(command);
    if (!result) throw std::runtime_error("cannot run " + suite_program.string() + ": " + result.error().diagnostic());
    if (platform::run_exit_code(result.value()) != 0)
        std::fprintf(stderr, "the fake drel does not pass every scenario, so some have no golden files:\n%s%s\n",
                     result.value().stdout_bytes.text().c_str(), result.value().stderr_bytes.text().c_str());
    fs::remove_all(conforming_folder);
    fs::create_directories(conforming_folder);
    for (const auto& e : fs::directory_iterator(golden_folder))
        if (e.is_regular_file()) fs::copy_file(e.path(), conforming_folder / e.path().filename());
    if (!platform::write_file(conforming_made, "").ok()) throw std::runtime_error("cannot write " + conforming_made.string());
}

std::map<std::string, std::string> load_conforming() {
    if (!conforming_is_fresh()) make_conforming();
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(conforming_folder)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(".")) continue;
        files[name] = platform::read_file(e.path()).value();
    }
    return files;
}

}  // namespace

std::vector<std::string> listed_tests(const fs::path& program) {
    platform::Command command(program);
    command.arg("--list");
    const auto result = platform::run_command(command);
    std::vector<std::string> names;
    if (!result || platform::run_exit_code(result.value()) != 0) {
        std::fprintf(stderr, "cannot list the tests of %s: %s\n", program.string().c_str(),
                     result ? result.value().stderr_bytes.text().c_str() : result.error().diagnostic().c_str());
        return names;
    }
    constexpr std::string_view suffix = ": test";
    std::istringstream lines(result.value().stdout_bytes.text());
    for (std::string line; std::getline(lines, line);) {
        if (line.ends_with('\r')) line.pop_back();
        if (line.ends_with(suffix)) names.push_back(line.substr(0, line.size() - suffix.size()));
    }
    return names;
}

const std::map<std::string, std::string>& conforming_golden() {
    static const std::map<std::string, std::string> files = load_conforming();
    return files;
}

PreparedRun prepare_run(const SuiteOptions& options) {
    fs::create_directories(golden_folder);
    for (const auto& [file, content] : conforming_golden()) {
        EXPECT_TRUE(platform::write_file(golden_folder / file, content).ok());
    }
    for (const auto& [file, content] : options.golden) {
        if (content) EXPECT_TRUE(platform::write_file(golden_folder / file, *content).ok());
        else fs::remove(golden_folder / file);
    }
    platform::TempDir scratch = test_support::scratch_dir();
    platform::Command command = suite_command(scratch.path(), options);
    return {std::move(scratch), std::move(command)};
}

void collect(const fs::path& dir, SuiteRun& run) {
    for (const auto& e : fs::directory_iterator(dir / "tmp")) run.left_in_temp.push_back(e.path().string());
    if (fs::exists(dir / "calls")) {
        for (const auto& e : fs::directory_iterator(dir / "calls")) {
            if (e.path().extension() != ".txt") continue;  // a run ended while writing it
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
    run.out = result.value().stdout_bytes.text();
    run.err = result.value().stderr_bytes.text();
    collect(prepared.scratch.path(), run);
    return run;
}

}  // namespace suite_fixture
