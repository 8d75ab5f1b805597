// Case files in the fixture's golden folder, as the built suite meets them
// when it starts: listed and selected with the nine, run and judged through
// the same fixtures, their whole outputs compared through redactions that an
// update writes; a case that cannot run fails alone and writes nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs/files.hpp"
#include "suite_fixture.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using namespace suite_fixture;
using test_support::content;

// Case files (name -> text) in the golden folder for one test; they and
// every golden file of theirs go when it ends (the nine's stay), so the next
// test meets the nine alone.
class Cases {
public:
    // Names come without their ending, so a_list becomes a_list.case. The map keeps the first text
    // when a name is given twice.
    Cases(std::initializer_list<std::pair<const std::string, std::string>> cases) : cases_(cases) {
        // Made first: making them empties the golden folder.
        (void)conforming_golden();
        // A process that ended before its destructor ran may have left files of these names, and a
        // leftover golden file would then be judged as if this test had given it.
        remove();
        for (const auto& [name, text] : cases_)
            EXPECT_TRUE(platform::write_file(golden_folder / (name + ".case"), text).ok());
    }
    ~Cases() { remove(); }

private:
    // Works from the names alone, so it also takes golden files that an update wrote while the
    // test ran, which the object never recorded.
    void remove() const {
        // directory_iterator throws on a missing folder, and this also runs from the destructor,
        // where an exception would end the whole process.
        if (!fs::exists(golden_folder)) return;
        for (const auto& e : fs::directory_iterator(golden_folder)) {
            const std::string file = e.path().filename().string();
            // Checked before the names are compared, because a case may share its stem with a
            // conforming file: a case called setup would otherwise delete any golden file that
            // starts with "setup.".
            if (conforming_golden().contains(file)) continue;
            // The dot closes the name: a_list matches a_list.case and a_list.stdout, but not
            // a_list2.stdout.
            for (const auto& [name, _] : cases_)
                if (file.starts_with(name + ".")) fs::remove(e.path());
        }
    }
    std::map<std::string, std::string> cases_;
};

// A snapshot of file name to bytes, case files included. Two snapshots compare equal only when no
// file was added, removed or changed between them.
std::map<std::string, std::string> golden_files() {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(golden_folder))
        files[e.path().filename().string()] = content(e.path());
    return files;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(CaseFiles, AreTestsFoundWhenTheSuiteStartsListedAndSelectedWithTheNine) {
    const Cases cases({{"a_list", "# the listing\nrun list\nexit\nstdout\n"},
                       {"stop_first", "run stop x\nexit\nstderr-has STOPPED:x\n"},
                       {"only_windows", "systems windows\nrun list\n"}});
    // The listing is compared in order, so the case names are sorted in among the suite's own and
    // not just appended.
    std::vector<std::string> expected = test_names;
    for (const char* name : {"golden_a_list", "golden_stop_first", "golden_only_windows"}) expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed_tests(suite_program), expected);
    // Two shards list every one of them once, in its place.
    std::vector<std::string> sharded;
    // The names go into a vector, not a set: a test that both shards list would appear twice and
    // break the comparison, just as one that neither lists would.
    for (const char* index : {"0", "1"}) {
        const SuiteRun shard =
            run_suite({.args = {"--list"}, .env = {{"TEST_TOTAL_SHARDS", "2"}, {"TEST_SHARD_INDEX", index}}});
        std::istringstream lines(shard.out);
        // Only lines that end in ": test" name a test. Cutting those six characters turns
        // "golden_a_list: test" into "golden_a_list", and the closing summary is passed over.
        for (std::string line; std::getline(lines, line);)
            if (line.ends_with(": test")) sharded.push_back(line.substr(0, line.size() - 6));
    }
    std::sort(sharded.begin(), sharded.end());
    EXPECT_EQ(sharded, expected);

    const SuiteRun exact = run_suite({.golden = {{"a_list.exitcode", "0\n"}, {"a_list.stdout", "no listeners\n"}},
                                      .args = {"--exact", "golden_a_list"}});
    EXPECT_EQ(exact.status, 0) << exact.out << exact.err;
    EXPECT_TRUE(has(exact.out, "running 1 test\ntest golden_a_list ... ok\n")) << exact.out;

    // stop_first needs no golden file for its standard error, since stderr-has carries the
    // expected text in the case itself. Its exit directive does need one.
    const SuiteRun all = run_suite({.golden = {{"a_list.exitcode", "0\n"},
                                               {"a_list.stdout", "no listeners\n"},
                                               {"stop_first.exitcode", "0\n"}}});
    EXPECT_EQ(all.status, 0) << all.out << all.err;
    EXPECT_TRUE(has(all.out, "test golden_only_windows ... ignored, runs on windows only\n")) << all.out;
    // The two added passes are a_list and stop_first. The third case, only_windows, appears in the
    // ignored count instead.
    EXPECT_TRUE(has(all.out, "test result: ok. " + std::to_string(test_names.size() + 2) + " passed; 0 failed; 1 ignored"))
        << all.out;
}

TEST(CaseFiles, AWholeStandardErrorNamingTheHomeAndTheToolIsWrittenWithPlaceholdersAndJudged) {
    const Cases cases({{"paths", "run setup x\nexit\nstderr\n"}});
    // This rule makes the fake add two lines after READY:x, one with its real state folder and one
    // with its own real path. Those are the texts the placeholders have to replace.
    const std::string rules = "setup x\tpaths=1\n";
    const SuiteRun update = run_suite({.rules = rules, .args = {"paths"}, .env = {update_on}});
    EXPECT_EQ(update.status, 0) << update.out << update.err;
    // The whole stream is compared, so one more updated file would fail here. The two lines follow
    // the order of the case's directives, exit and then stderr.
    EXPECT_EQ(update.err, "updated tests/golden/drel/paths.exitcode\nupdated tests/golden/drel/paths.stderr\n");
    EXPECT_EQ(content(golden_folder / "paths.stderr"), "READY:x\nno state in [VUSK_HOME]/qorm\ntool [DREL]\n");

    // No golden files are given here, so this run is judged against those the update just wrote.
    // It passes only if the placeholders stand for the real paths when judging too.
    const SuiteRun again = run_suite({.rules = rules, .args = {"paths"}});
    EXPECT_EQ(again.status, 0) << again.out << again.err;

    // Another output fails as a C++ test's check does, and keeps its files alike.
    const platform::TempDir kept = test_support::scratch_dir();
    // The doubled backslashes reach the rules file as backslash and n, which the fake turns into
    // line feeds. The last \n is a real one and ends the rule's line.
    const SuiteRun changed = run_suite({.rules = "setup x\terr=READY:x\\nsomething else\\n\n",
                                        .args = {"paths"},
                                        .env = {{"GOLDEN_ARTIFACTS", kept.path().string()}}});
    EXPECT_EQ(changed.status, 101);
    EXPECT_TRUE(has(changed.out, "standard error of run 1 does not match its golden file")) << changed.out;
    // READY:x is the same on both sides, so only the two path lines are removed and one line is
    // added.
    EXPECT_TRUE(has(changed.out, "-no state in [VUSK_HOME]/qorm\n-tool [DREL]\n+something else\n")) << changed.out;
    // Then the command of the run, the step, and the line that accepts the output.
    EXPECT_TRUE(has(changed.out, "golden file: tests/golden/drel/paths.stderr\ncommand of the run:\nHOME=")) << changed.out;
    EXPECT_TRUE(has(changed.out, "\nin tests/golden/drel/paths.case:3\nhint: GOLDEN_UPDATE=1 " + suite_program.string() +
                                     " --exact golden_paths writes what this run gave\n"))
        << changed.out;
    EXPECT_EQ(content(kept.path() / "golden_paths" / "run-1" / "stderr"), "READY:x\nsomething else\n");
}

TEST(CaseFiles, AnUpdateKeepsTheWildcardsThatStillMatchAndRewritesOnlyWhatChanged) {
    const Cases cases({{"wild", "run list\nstdout\n"}});
    const SuiteRun update = run_suite({.rules = "list\tout=12 listeners\\nsince today\\n\n",
                                       .golden = {{"wild.stdout", "[..] listeners\nsince yesterday\n...\n"}},
                                       .args = {"wild"},
                                       .env = {update_on}});
    EXPECT_EQ(update.status, 0) << update.out << update.err;
    // The tool wrote "12 listeners" and "since today". The first golden line still matches through
    // [..] and stays, the second is replaced, and the closing ... stays although no output is left
    // for it to cover.
    EXPECT_EQ(content(golden_folder / "wild.stdout"), "[..] listeners\nsince today\n...\n");
}

TEST(CaseFiles, ACaseThatCannotRunFailsAloneNamingItsFileAndLineAndWritesNothing) {
    const Cases cases({{"bad", "run list\nexpect stdout\n"}, {"no_golden", "run list\nexit\nstdout\n"}});
    // Judging comes first because it needs no_golden.stdout to be missing, and the updating pass
    // writes that file.
    for (const bool updating : {false, true}) {
        SCOPED_TRACE(updating ? "while updating" : "judging");
        // Preparing is split from running so that the snapshot below is taken after the golden
        // files are laid out and before the suite can touch them.
        const PreparedRun prepared = prepare_run(
            {.golden = {{"no_golden.exitcode", "0\n"}},
             .env = updating ? std::vector{update_on} : std::vector<std::pair<std::string, std::string>>{}});
        const auto before = golden_files();
        const SuiteRun run = run_prepared(prepared);
        EXPECT_EQ(run.status, 101);
        EXPECT_TRUE(has(run.out, "tests/golden/drel/bad.case:2: unknown directive 'expect'; expected one of: run,"))
            << run.out;
        // While judging, both cases fail: bad does not parse and no_golden lacks a file. While
        // updating, no_golden gets its file and passes, which moves one test from failed to
        // passed.
        EXPECT_TRUE(has(run.out, std::to_string(test_names.size() + (updating ? 1 : 0)) + " passed; " +
                                     (updating ? "1 failed" : "2 failed")))
            << run.out;
        if (!updating) {
            EXPECT_TRUE(has(run.out, "no_golden.stdout: "));
            EXPECT_TRUE(has(run.out, "hint: to write the golden files of golden_no_golden from what drel does now"))
                << run.out;
            EXPECT_TRUE(has(run.out, "in tests/golden/drel/no_golden.case:3\n")) << run.out;
            EXPECT_EQ(golden_files(), before);
        } else {
            auto after = golden_files();
            // Erasing must find exactly one entry, which proves the file was written. What remains
            // must equal the earlier snapshot, so the broken case added nothing and
            // no_golden.exitcode kept its bytes.
            EXPECT_EQ(after.erase("no_golden.stdout"), 1u);
            EXPECT_EQ(after, before);
        }
    }
}

TEST(CaseFiles, RunsGetTheirInputVariablesAndFilesAsTheCaseSays) {
    // The file step precedes both deliveries, so each of them finds notes/a.txt in its home. The
    // contents check is judged against given.a.txt, named after the case and the last part of the
    // path.
    const Cases cases({{"given", "file notes/a.txt 'hi [HOME]'\nunset LIVE\npipe 'a message' t s\n"
                                 "stdin <<END\none\ntwo\nEND\nrun deliver t s\nexists notes/a.txt\n"
                                 "missing notes/b.txt\ncontents notes/a.txt\n"}});
    const SuiteRun run = run_suite({.golden = {{"given.a.txt", "hi [HOME]"}}, .args = {"given"}});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // A multiset makes the check independent of the order in which the records are read, and still
    // shows an input that was delivered twice.
    std::multiset<std::string> inputs;
    for (const Call& call : run.calls_with_args("deliver t s")) {
        inputs.insert(call.at("stdin"));
        // The fake records this word only when the variable is absent, so a variable that was
        // merely emptied would fail here.
        EXPECT_EQ(call.at("LIVE"), "<unset>");
        EXPECT_TRUE(has(call.at("sandbox"), "notes/a.txt")) << call.at("sandbox");
    }
    // The pipe's message, and the lines given to the direct run.
    EXPECT_EQ(inputs, (std::multiset<std::string>{"a message\\n", "one\\ntwo\\n"}));
}

TEST(CaseFiles, NeitherWriteNorReadThroughALinkTheToolLeftInTheHome) {
    const Cases cases({{"through", "run setup x\nfile out/placed 'x'\n"}, {"read", "run setup x\ncontents out/secret\n"}});
    const PreparedRun prepared = prepare_run({.rules = "setup x\tlink=out\n", .args = {"--exact", "golden_through", "golden_read"}});
    // The link rule points <home>/out at this folder. It is filled before the suite starts, so the
    // reading case has a real file behind the link and cannot fail merely because nothing is
    // there.
    const fs::path outside = prepared.scratch.path() / "outside";
    fs::create_directories(outside);
    ASSERT_TRUE(platform::write_file(outside / "secret", "not the home's").ok());
    const SuiteRun run = run_prepared(prepared);
    EXPECT_EQ(run.status, 101);
    // Both fail there, the write and the read alike.
    const std::string refused = "the home's out is a link, which a case file neither writes nor reads through: ";
    // One refusal is expected from each case. Searching on from at + 1 steps past the hit just
    // counted.
    std::size_t times = 0;
    for (std::size_t at = run.out.find(refused); at != std::string::npos; at = run.out.find(refused, at + 1)) ++times;
    EXPECT_EQ(times, 2u) << run.out;
    EXPECT_TRUE(has(run.out, "in tests/golden/drel/through.case:2\n")) << run.out;
    EXPECT_TRUE(has(run.out, "in tests/golden/drel/read.case:2\n")) << run.out;
    // The message alone would not show that the write was held back; the absent file does.
    EXPECT_FALSE(fs::exists(outside / "placed"));
}

TEST(CaseFiles, ACaseNamedLikeATestOfTheSuiteIsNotRunAndSaysSo) {
    const Cases cases({{"setup", "run list\n"}});
    const SuiteRun run = run_suite({.args = {"--list"}});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(has(run.err, "note: tests/golden/drel/setup.case is not run: golden_setup is a test of the suite "
                             "already; give the case another name\n"))
        << run.err;
    // The total counts the suite's own tests alone, so the clashing case is neither added to them
    // nor put in place of one.
    EXPECT_TRUE(has(run.out, std::to_string(test_names.size()) + " tests, 0 benchmarks")) << run.out;
}

}  // namespace
