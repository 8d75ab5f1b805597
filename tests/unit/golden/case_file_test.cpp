/*
 * Feeds small case texts to golden::parse_case and compares either the steps it returns or the
 * error it reports. shown() first turns each step into one line of text, so a table row can state
 * its expected result as plain strings and a mismatch can be read as it stands. One suite holds
 * texts that must parse, a second holds texts that must be refused, and the last test asks whether
 * a parsed case runs on the current system. The tests pass "c" as the case name, and that is the
 * "c." at the front of the expected golden file names.
 */
#include <gtest/gtest.h>

#include "golden/case_file.hpp"
#include "support/case_name.hpp"

namespace {

using golden::CaseStep;
using golden::CaseSystem;
using Kind = CaseStep::Kind;

// A step as one line: what it is and what it carries.
std::string shown(const CaseStep& s) {
    // Every word gets its own brackets, so an empty word still shows as <> and a blank inside a
    // word cannot be taken for the gap between two words.
    const auto words = [&] {
        std::string text;
        for (const std::string& w : s.words) text += " <" + w + ">";
        return text;
    };
    // No input adds nothing, while input that is present but empty adds " stdin <>", so a
    // comparison can tell the two apart.
    const auto input = [&] { return s.input ? " stdin <" + *s.input + ">" : std::string(); };
    switch (s.kind) {
        case Kind::run: return "run " + std::to_string(s.run) + words() + input();
        case Kind::pipe: return "pipe " + std::to_string(s.run) + words() + input();
        case Kind::env: return "env " + s.name + "=<" + s.text + ">";
        case Kind::unset: return "unset " + s.name;
        case Kind::file: return "file " + s.path + " <" + s.text + ">";
        case Kind::exit_code: return "exit of " + std::to_string(s.run) + " " + s.golden;
        case Kind::stdout_all: return "stdout of " + std::to_string(s.run) + " " + s.golden;
        case Kind::stderr_all: return "stderr of " + std::to_string(s.run) + " " + s.golden;
        case Kind::stderr_has: return "stderr-has <" + s.text + ">";
        case Kind::exists: return "exists " + s.path;
        case Kind::missing: return "missing " + s.path;
        case Kind::contents: return "contents " + s.path + " " + s.golden;
    }
    // Reached only for a kind that none of the cases above handles. No table row expects "?", so
    // such a step fails its comparison instead of passing unnoticed.
    return "?";
}

struct ParseCase {
    const char* name;
    std::string text;
    std::vector<std::string> steps;  // as shown(), on Linux
    // Rows that leave this out are parsed for Linux; a row for Windows has to name it last.
    CaseSystem system = CaseSystem::on_linux;
};

class ParseCaseFile : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCaseFile, GivesTheStepsInTheirOrder) {
    const ParseCase& c = GetParam();
    const golden::CaseFile file = golden::parse_case(c.text, "c", c.system);
    // Stops here on an error, since comparing the steps would then only hide the reason. The
    // streamed part is evaluated only when the assertion fails, which is when there is an error to
    // dereference.
    ASSERT_FALSE(file.error) << file.error->line << ": " << file.error->message;
    std::vector<std::string> steps;
    for (const CaseStep& s : file.steps) steps.push_back(shown(s));
    // Comparing whole vectors checks the number of steps and their order as well as the text of
    // each.
    EXPECT_EQ(steps, c.steps);
}

// Golden file names depend on how many runs are checked. In the first row only run 2 is, so its
// files are plain c.exitcode and c.stdout; in the second row both are, so the names carry the run:
// c.run1.exitcode, c.run2.exitcode. A pipe counts in the same numbering as a run, and a stdin line
// gives no step of its own but is attached to the run after it. A check under a [linux] condition
// gets the system into its name, as in c.linux.stderr.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCaseFile,
    testing::Values(
        ParseCase{"one judged run: files named after the case",
                  "# comment\n\nrun setup a\nrun list --all\nexit\nstdout\nstderr\nstderr-has 'No online'\n",
                  {"run 1 <setup> <a>", "run 2 <list> <--all>", "exit of 2 c.exitcode", "stdout of 2 c.stdout",
                   "stderr of 2 c.stderr", "stderr-has <No online>"}},
        ParseCase{"each run judged: files named after the run too", "run setup a\nexit\nrun list\nexit\nstdout\n",
                  {"run 1 <setup> <a>", "exit of 1 c.run1.exitcode", "run 2 <list>", "exit of 2 c.run2.exitcode",
                   "stdout of 2 c.run2.stdout"}},
        ParseCase{"quotes hold blanks and a doubled quote",
                  "run deliver 'it''s here' '' a''b\n", {"run 1 <deliver> <it's here> <> <ab>"}},
        ParseCase{"standard input given to the next run only",
                  "stdin 'one line'\nrun deliver a b\npipe 'hello world' recvr senderid\n",
                  {"run 1 <deliver> <a> <b> stdin <one line>", "pipe 2 <hello world> <recvr> <senderid>"}},
        ParseCase{"a block of lines", "stdin <<END\nline 1\n  line 2\nEND\nrun x\n",
                  {"run 1 <x> stdin <line 1\n  line 2\n>"}},
        ParseCase{"variables, files and entries of the home",
                  "env VUSK_HOME=[HOME]/not-a-folder\nunset LIVE\nfile a/b.json '{}'\nrun setup x\n"
                  "exists .vusk/qorm/x/ready\nmissing .vusk/qorm/y\ncontents a/b.json\n",
                  {"env VUSK_HOME=<[HOME]/not-a-folder>", "unset LIVE", "file a/b.json <{}>", "run 1 <setup> <x>",
                   "exists .vusk/qorm/x/ready", "missing .vusk/qorm/y", "contents a/b.json c.b.json"}},
        ParseCase{"a line of the other system is left out, and names its own file",
                  "run list\n[windows] stderr\n[linux] stderr\n", {"run 1 <list>", "stderr of 1 c.linux.stderr"}},
        ParseCase{"the same case on windows", "run list\n[windows] stderr\n[linux] stderr\n",
                  {"run 1 <list>", "stderr of 1 c.windows.stderr"}, CaseSystem::on_windows},
        ParseCase{"line ends of a windows checkout", "run list\r\nexit\r\n", {"run 1 <list>", "exit of 1 c.exitcode"}},
        ParseCase{"systems is no step", "systems linux\nrun list\n", {"run 1 <list>"}}),
    test_support::CaseName());

struct ErrorCase {
    const char* name;
    std::string text;
    unsigned line;
    std::string message_part;
};

class CaseFileError : public testing::TestWithParam<ErrorCase> {};

TEST_P(CaseFileError, NamesTheLineAndWhatWasExpected) {
    const ErrorCase& c = GetParam();
    const golden::CaseFile file = golden::parse_case(c.text, "c", CaseSystem::on_linux);
    // Must be an ASSERT, because the lines below dereference the error.
    ASSERT_TRUE(file.error);
    EXPECT_EQ(file.error->line, c.line);
    // Only a part of the message is looked for, so its other wording may change without touching
    // the table.
    EXPECT_NE(file.error->message.find(c.message_part), std::string::npos) << file.error->message;
    // An error leaves no steps at all, not even those of good lines before it, such as the "run
    // list" ahead of the unknown directive.
    EXPECT_TRUE(file.steps.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaseFileError,
    testing::Values(
        ErrorCase{"unknown directive", "run list\nexpect stdout\n", 2,
                  "unknown directive 'expect'; expected one of: run, pipe,"},
        ErrorCase{"check before any run", "# c\nexit\nrun list\n", 2, "expected a run or pipe line first"},
        ErrorCase{"no run at all", "# nothing\n", 0, "no run"},
        ErrorCase{"quote left open", "run list\nrun 'a b\n", 2, "expected a closing '"},
        ErrorCase{"pipe with two words", "pipe msg recvr\n", 1, "pipe takes a message, a target id and a sender id; got 2 words"},
        ErrorCase{"exit with a word", "run x\nexit 0\n", 2, "exit takes nothing; got 1 word"},
        ErrorCase{"env without a value", "env NAME\nrun x\n", 1, "NAME=VALUE"},
        ErrorCase{"env with a bad name", "env 1A=b\nrun x\n", 1, "NAME=VALUE"},
        ErrorCase{"unset with a bad name", "unset A=B\nrun x\n", 1, "unset takes a NAME"},
        ErrorCase{"a path out of the home", "run x\nexists a/../../etc\n", 2, "goes up out of the home"},
        ErrorCase{"an absolute path", "file /etc/x 'y'\nrun x\n", 1, "is absolute"},
        ErrorCase{"a path with a drive", "run x\ncontents C:x\n", 2, "backslash or a colon"},
        ErrorCase{"a block that never ends", "stdin <<END\nline\n", 1, "no line END"},
        ErrorCase{"stdin that no run takes", "run x\nstdin 'y'\n", 2, "given to no run"},
        ErrorCase{"stdin for a pipe", "stdin 'y'\npipe m t s\n", 1, "a pipe's standard input is its message"},
        ErrorCase{"two checks of one file", "run x\nstdout\nstdout\n", 3, "a second check against the golden file c.stdout"},
        ErrorCase{"a home file whose golden file would be a case", "run x\ncontents a.case\n", 2, "read as a case"},
        ErrorCase{"check of a run made on the other system alone", "[windows] run x\nexit\n", 2,
                  "the run this line checks is not made on linux"},
        ErrorCase{"unknown condition", "[macos] run x\n", 1, "expected [linux] or [windows]"},
        ErrorCase{"unknown system", "systems linux beos\nrun x\n", 1, "unknown system 'beos'"}),
    test_support::CaseName());

TEST(CaseSystems, ACaseForAnotherSystemDoesNotRunHere) {
    // Picks the system the test is not running on, so the same expectations hold on either one.
    const std::string other = golden::this_system() == CaseSystem::on_linux ? "windows" : "linux";
    EXPECT_FALSE(golden::parse_case("systems " + other + "\nrun x\n", "c", golden::this_system()).runs_here());
    EXPECT_TRUE(golden::parse_case("systems linux windows\nrun x\n", "c", golden::this_system()).runs_here());
    EXPECT_TRUE(golden::parse_case("run x\n", "c", golden::this_system()).runs_here());
}

}  // namespace
