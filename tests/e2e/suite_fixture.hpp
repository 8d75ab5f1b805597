#pragma once
// Runs the fixture copy of the suite against the fake drel: golden files,
// rules for the fake, a temporary folder of its own, and what came back.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs/temp_dir.hpp"
#include "platform/process/process.hpp"

namespace suite_fixture {

namespace fs = std::filesystem;

inline const fs::path suite_program = SUITE_PROGRAM;
inline const fs::path fixture_root = FIXTURE_ROOT;
inline const fs::path golden_folder = fixture_root / "tests/golden/drel";
inline const std::string default_tool = (fixture_root / "target" / "debug" / "drel.exe").string();
// The variable of a run that writes golden files.
inline const std::pair<std::string, std::string> update_on{"GOLDEN_UPDATE", "1"};

// The names a suite program lists (`--list`), in registry order; empty, and a
// message on standard error, when it cannot list them.
std::vector<std::string> listed_tests(const fs::path& program);

// The tests of the fixture suite: the scenarios of tests/golden_drel.cpp.
inline const std::vector<std::string> test_names = listed_tests(suite_program);

// The golden files that describe the fake drel when no rule says otherwise
// (file -> content): written by the fixture suite itself, in update mode
// against the fake, so that every scenario has them. Made once for each
// build of the suite and of the fake, and kept in the fixture package.
const std::map<std::string, std::string>& conforming_golden();

// Bytes as a failure report lists them: "[104, 105]".
inline std::string byte_list(std::string_view bytes) {
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out += (i ? ", " : "") + std::to_string(static_cast<unsigned char>(bytes[i]));
    return out + "]";
}

using Call = std::map<std::string, std::string>;  // field -> value, as the fake recorded it

struct SuiteRun {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<Call> calls;
    std::vector<std::string> left_in_temp;

    std::vector<Call> calls_with_args(const std::string& args) const {
        std::vector<Call> found;
        for (const auto& c : calls)
            if (c.at("args") == args) found.push_back(c);
        return found;
    }
};

struct SuiteOptions {
    std::string rules = {};                                         // lines of the fake's rules file
    std::map<std::string, std::optional<std::string>> golden = {};  // file -> content, or removed
    std::optional<std::string> drel_binary = {};
    std::vector<std::string> args = {};
    std::vector<std::pair<std::string, std::string>> env = {};     // more variables for the suite
    std::optional<fs::path> program = {};                           // another suite program to start
};

// Writes the golden files and the rules, runs the suite and collects what the
// fake recorded and what was left in the temporary folder.
SuiteRun run_suite(const SuiteOptions& options);

// The steps of run_suite, for a test that starts the suite its own way: the
// fixture written, a scratch folder for the fake's records and the suite's
// temporary folder, and the command that starts the suite.
struct PreparedRun {
    platform::TempDir scratch;
    platform::Command command;
};
PreparedRun prepare_run(const SuiteOptions& options);
// Runs a prepared suite as run_suite does.
SuiteRun run_prepared(const PreparedRun& prepared);
// Fills in what the fake recorded and what was left in the temporary folder.
void collect(const fs::path& scratch, SuiteRun& run);

}  // namespace suite_fixture
