// The built suite updating the fixture's golden files from the fake drel:
// only the files whose content changes are written, each replaced whole; a
// test whose other checks fail writes nothing; an update that would mix two
// tools is refused before any test runs.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <set>
#include <string>

#include "platform/fs.hpp"
#include "suite_fixture.hpp"
#include "support/case_name.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace suite_fixture;
using test_support::content;

const std::pair<std::string, std::string> update_on{"GOLDEN_UPDATE", "1"};

// What tells a file replaced from a file left alone.
struct Identity {
    ino_t inode = 0;
    std::int64_t mtime_ns = 0;
    bool operator==(const Identity&) const = default;
};

Identity identity(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {st.st_ino, std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
}

std::map<std::string, Identity> identities() {
    std::map<std::string, Identity> all;
    for (const auto& [file, _] : conforming_golden) all[file] = identity(golden_folder / file);
    return all;
}

std::set<std::string> golden_entries() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(golden_folder)) names.insert(e.path().filename().string());
    return names;
}

std::set<std::string> conforming_names() {
    std::set<std::string> names;
    for (const auto& [file, _] : conforming_golden) names.insert(file);
    return names;
}

TEST(GoldenUpdate, WritesOnlyChangedFilesAndTheNextRunPasses) {
    const PreparedRun prepared = prepare_run({.golden = {{"list_empty.stdout", "old listing\n"},
                                                         {"setup.exitcode", "7\n"},
                                                         {"stop_all.exitcode", " +0 "}},
                                              .env = {update_on}});
    const auto before = identities();
    const SuiteRun run = run_prepared(prepared);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err,
              "updated tests/golden/drel/list_empty.stdout\nupdated tests/golden/drel/setup.exitcode\n");
    EXPECT_EQ(content(golden_folder / "list_empty.stdout"), "no listeners\n");
    EXPECT_EQ(content(golden_folder / "setup.exitcode"), "0\n");
    // The same value in another form is no change.
    EXPECT_EQ(content(golden_folder / "stop_all.exitcode"), " +0 ");
    const auto after = identities();
    for (const auto& [file, was] : before) {
        const bool changed = file == "list_empty.stdout" || file == "setup.exitcode";
        EXPECT_EQ(after.at(file) == was, !changed) << file;
    }
    EXPECT_EQ(golden_entries(), conforming_names());

    // A plain run over the files as the update left them passes.
    std::map<std::string, std::optional<std::string>> updated;
    for (const auto& file : conforming_names()) updated[file] = content(golden_folder / file);
    const SuiteRun next = run_suite({.golden = updated});
    EXPECT_EQ(next.status, 0) << next.out;
    EXPECT_EQ(next.err, "");
}

TEST(GoldenUpdate, TestWhoseTokenCheckFailsWritesNothing) {
    const PreparedRun prepared =
        prepare_run({.rules = "list\tout=new listing\\n\terr=no hint here\\n\texit=4\n",
                     .golden = {{"list_empty.stdout", "old listing\n"}, {"setup.exitcode", "9\n"}},
                     .env = {update_on}});
    const auto before = identities();
    const SuiteRun run = run_prepared(prepared);
    EXPECT_EQ(run.status, 101) << run.out << run.err;
    EXPECT_NE(run.out.find("list_empty stderr should contain the LIST-05 hint, got: no hint here\n"),
              std::string::npos)
        << run.out;
    // The passing test's file is written; the failed test's stay as they were.
    EXPECT_EQ(run.err, "updated tests/golden/drel/setup.exitcode\n");
    EXPECT_EQ(content(golden_folder / "list_empty.stdout"), "old listing\n");
    EXPECT_EQ(content(golden_folder / "list_empty.exitcode"), "0\n");
    const auto after = identities();
    EXPECT_EQ(after.at("list_empty.stdout"), before.at("list_empty.stdout"));
    EXPECT_EQ(after.at("list_empty.exitcode"), before.at("list_empty.exitcode"));
}

struct ToolCase {
    const char* name;
    std::optional<std::string> drel_binary;
    std::vector<std::string> args;
    bool refused;
};

class GoldenUpdateTool : public testing::TestWithParam<ToolCase> {};

TEST_P(GoldenUpdateTool, AnotherToolIsRefusedBeforeAnyTestRuns) {
    const ToolCase& c = GetParam();
    const SuiteRun run = run_suite({.drel_binary = c.drel_binary, .args = c.args, .env = {update_on}});
    if (c.refused) {
        EXPECT_EQ(run.status, 101);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "error: DREL_BINARY is set to \"" + *c.drel_binary +
                               "\", but GOLDEN_UPDATE is on, and golden files are written only from the "
                               "package's own drel (" + default_tool +
                               "), which the two pipeline tests always run\n");
        EXPECT_TRUE(run.calls.empty());
    } else {
        EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, GoldenUpdateTool,
    testing::Values(ToolCase{"another tool", "/bin/true", {}, true},
                    ToolCase{"an empty path", "", {}, true},
                    ToolCase{"the default tool by another path",
                             (fixture_root / "target" / "." / "debug" / "drel.exe").string(), {}, false},
                    ToolCase{"another tool while listing", "/bin/true", {"--list"}, false}),
    test_support::CaseName());

// The suite ended at any moment of an update leaves the golden file whole:
// as it was, or as the run made it, never a mix or a part. The list's
// output is large, so that writing it takes a while; the suite is ended at
// points spread over the time a whole run takes.
TEST(GoldenUpdate, RunEndedDuringTheUpdateLeavesEachFileWhole) {
    const std::string old_listing = "old listing\n";
    const std::size_t flood = 8 << 20;
    const std::string new_listing = "no listeners\n" + std::string(flood, 'f');
    const SuiteOptions options{.rules = "list\tflood=" + std::to_string(flood) + "\n",
                               .golden = {{"list_empty.stdout", old_listing}},
                               .args = {"--exact", "golden_list_empty"},
                               .env = {update_on}};
    const auto started = std::chrono::steady_clock::now();
    const SuiteRun whole = run_suite(options);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
    ASSERT_EQ(content(golden_folder / "list_empty.stdout"), new_listing);

    constexpr int points = 12;
    for (int i = 1; i <= points; ++i) {
        PreparedRun prepared = prepare_run(options);
        prepared.command.time_limit =
            std::chrono::ceil<std::chrono::milliseconds>(took * (0.4 + 0.6 * i / points));
        (void)platform::run_command(prepared.command);
        const std::string now = content(golden_folder / "list_empty.stdout");
        EXPECT_TRUE(now == old_listing || now == new_listing)
            << "at point " << i << ": " << now.size() << " bytes";
    }
    // A run killed between writing the new bytes and putting them in place
    // leaves them beside the file, and nothing else.
    for (const auto& name : golden_entries()) {
        if (conforming_names().count(name)) continue;
        EXPECT_TRUE(name.starts_with(".list_empty.stdout.") && name.ends_with(".new")) << name;
        fs::remove(golden_folder / name);
    }
}

}  // namespace
