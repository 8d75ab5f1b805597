/*
 * Builds the whole usage text as one string. Option entries come from the option table, and
 * variable names and default time budgets from the objects the runner itself uses, so those parts
 * follow a change made there; the prose between them is written here. Three layouts carry the
 * text: option entries in two columns, filled paragraphs, and names with a hanging help text.
 * Nothing is printed and no environment variable is read here.
 */
#include "harness/cli/usage.hpp"

#include <vector>

#include "harness/cli/options.hpp"
#include "harness/cli/time_budget.hpp"

namespace harness {
namespace {

using namespace option_flag;

// One option's lines of the usage text: its names from column 4, its help
// from column 24 (on the next line when the names reach that far).
std::string usage_entry(const OptionInfo& info) {
    // For example, "    -q, --quiet" is 15 characters long and gets 9 spaces before its help,
    // while "--test-threads n_threads" ends at 32 and sends its help to the next line.
    constexpr std::size_t help_column = 24;
    std::string names = "    ";
    if (info.short_name != 0) {
        names += '-';
        names += info.short_name;
        if (!info.long_name.empty()) names += ", ";
    } else {
        // Four blanks stand in for "-q, ", so long names line up whether or not there is a short
        // one.
        names += "    ";
    }
    if (!info.long_name.empty()) names += "--" + std::string(info.long_name);
    if (info.takes_value()) names += " " + std::string(info.value);
    const std::string indent(help_column, ' ');
    std::string text = names;
    // At 23 characters one space still separates the names from the help; from 24 on there would
    // be none, hence the line break.
    if (names.size() < help_column) text += std::string(help_column - names.size(), ' ');
    else text += "\n" + indent;
    std::string_view help = info.help;
    // The table's help is already wrapped; each of its line breaks only has to be followed by the
    // indent. The last line has no break and is added after the loop.
    for (auto end = help.find('\n'); end != std::string_view::npos; end = help.find('\n')) {
        text += std::string(help.substr(0, end)) + "\n" + indent;
        help.remove_prefix(end + 1);
    }
    return text + std::string(help) + "\n";
}

// Called once for each group. Hidden options appear in neither.
std::string usage_entries(bool experimental_ones) {
    std::string text;
    for (const auto& info : option_table())
        if (!info.has(hidden) && info.has(experimental) == experimental_ones)
            text += usage_entry(info);
    return text;
}

// Words filled into lines of at most 77 columns, each line starting with `indent`.
std::string paragraph(std::string_view words, std::string_view indent = "    ") {
    constexpr std::size_t width = 77;
    std::string text, line(indent);
    while (!words.empty()) {
        // Words are cut at single spaces, so a run of spaces yields empty words, which are skipped
        // below; the output has one space between words.
        const auto end = words.find(' ');
        const std::string_view word = words.substr(0, end);
        words = end == std::string_view::npos ? std::string_view() : words.substr(end + 1);
        if (word.empty()) continue;
        // The 1 counts the joining space: on a line of 70 characters a word of 6 still fits, one
        // of 7 starts a new line. The first condition lets a line that holds only its indent take
        // any word, so an overlong word gets a line to itself without an empty line before it.
        if (line.size() > indent.size() && line.size() + 1 + word.size() > width) {
            text += line + "\n";
            line = indent;
        }
        if (line.size() > indent.size()) line += ' ';
        line += word;
    }
    // The last line is still pending when the words run out.
    return text + line + "\n";
}

std::string time_budget_defaults() {
    std::string text;
    // Shows the built-in defaults, not the budgets in force, so the text is the same whatever the
    // variables are set to.
    for (TestKind kind : test_kinds) {
        const TimeBudget budget = default_time_budget(kind);
        // The two numbers are joined without a space, and since paragraph breaks only at spaces
        // they stay on one line.
        text += std::string(text.empty() ? "" : ", ") + time_budget_var(kind).name + " (default " +
                std::to_string(budget.warn.count()) + "," +
                std::to_string(budget.critical.count()) + ")";
    }
    return text;
}

// `name` at the usual indent and its help filled from `column`, on the same
// line when the name leaves room, else on the next.
std::string hanging(std::string_view name, std::string_view help, std::size_t column) {
    // The filled help starts with `column` spaces, and the name replaces as many of them as it is
    // long. With column 9, "101" makes a head of 7 and leaves the two spaces that are the least
    // allowed; a name of four characters would push the help to the next line.
    const std::string head = "    " + std::string(name);
    const std::string body = paragraph(help, std::string(column, ' '));
    if (head.size() + 2 <= column) return head + body.substr(head.size());
    return head + "\n" + body;
}

// One entry per listed row of the variables, or per run of rows that share
// their help: the names, then the help, with the reader's rule (the switches
// have one).
std::string environment_entries(std::span<const VariableRow> suite_variables) {
    constexpr std::size_t column = 28;
    // Both tables are gathered into one list before grouping, the suite's rows first, so a run of
    // shared help can cross from one to the other, and an unlisted row between two equal ones does
    // not split it.
    std::vector<VariableRow> rows;
    for (const auto& table : {suite_variables, runner_variables()})
        for (const VariableRow& row : table)
            if (row.listed) rows.push_back(row);
    std::string text;
    for (std::size_t i = 0; i < rows.size();) {
        std::string names = rows[i].name;
        std::size_t next = i + 1;
        // Only neighbouring rows are joined, so rows meant to share an entry must stand together
        // in the tables. The rule shown is that of the first row, so they should share that too.
        for (; next < rows.size() && rows[next].help == rows[i].help; ++next)
            names += std::string(", ") + rows[next].name;
        std::string help(rows[i].help);
        if (!rows[i].rule.empty()) help += " when " + std::string(rows[i].rule);
        text += hanging(names, help, column);
        // Jumps past the whole run; `next` is at least i + 1, so the loop always moves on.
        i = next;
    }
    return text;
}

// What a script or a CI job that calls the suite needs: how to read its exit
// status and every variable it reads.
std::string usage_epilogue(std::span<const VariableRow> suite_variables) {
    std::string text = "\nExit status:\n";
    text += hanging("0", "no selected test failed (also when none was selected), or only the "
                         "list or this text was printed", 9);
    text += hanging("101", "a test failed, the command line or a variable was refused, or the "
                           "runner met an error of its own", 9);
    text += paragraph("An interrupted run ends with 128 + the signal's number (POSIX) or "
                      "0xC000013A (Windows).");
    text += "\nEnvironment:\n";
    text += environment_entries(suite_variables);
    return text;
}

}  // namespace

std::string usage_text(std::string_view program, std::span<const VariableRow> suite_variables) {
    // This phrase is put into sentences both after "is" and directly after a variable's name, so
    // its wording has to read well in both places.
    const std::string rule(on_off.usage);
    std::string text = "Usage: " + std::string(program) + " [OPTIONS] [FILTERS...]\n\nOptions:\n";
    text += usage_entries(false);
    // The empty indent sets this paragraph at the left margin, like a heading for the second group
    // of options.
    text += "\n" + paragraph("Experimental options (--format json and junit count among them), "
                             "refused unless " + std::string(experimental_var.name) + " is " + rule + ":",
                             "");
    text += usage_entries(true);
    text += "\nFilters:\n" +
            paragraph("Every argument that is not an option is a filter. Without filters every "
                      "test is selected; with filters, a test is selected when at least one of "
                      "them occurs in its name (with --exact: equals its name). Matching is "
                      "case-sensitive.");
    text += "\nParallel running:\n" +
            paragraph("Tests run on threads of their own, each named after its test, as many at "
                      "a time as the thread count allows: --test-threads, else the variable " +
                      std::string(thread_count_var.name) +
                      ", else the number of processors. With a count of 1 tests run one after "
                      "the other. A test still running after 60 seconds is reported once; it "
                      "goes on running.");
    text += "\nTest timeout:\n" +
            paragraph("Without a limit a test runs as long as it takes. With " +
                      std::string(test_timeout_var.name) +
                      " set to a number of seconds, a tool run still going when its test has run "
                      "that long is stopped with every process it started, and the test fails.");
    text += "\nRetries and repeated runs:\n" +
            paragraph("With " + std::string(retries_var.name) +
                      " set to N, a failed test runs again, up to N more times, each try afresh "
                      "and under its own time limit; one that passes on a retry is flaky, and "
                      "counts as passed, or as failed when " + std::string(flaky_result_var.name) +
                      " is fail. --fail-fast and an interrupt stop retrying at once. With " +
                      std::string(repeat_var.name) +
                      " set to N, each selected test runs N times, each run afresh, and the "
                      "report says how many runs of each test failed.");
    text += "\nOrdering:\n" +
            paragraph("Tests start in the order in which they are registered; in parallel runs "
                      "their verdicts appear in the order in which they end.");
    text += "\nOutput capture:\n" +
            paragraph("What a test prints, its failure report included, is kept and shown only "
                      "when the test fails (or with --show-output). --no-capture, or the "
                      "variable " + std::string(nocapture_var.name) + " " + rule +
                      ", turns capture off; with --format json or junit the test's output then "
                      "goes to standard error, so that standard output holds the report alone.");
    text += paragraph("The variable " + std::string(backtrace_var.name) + " " + rule +
                      " adds a call trace to failure reports.");
    text += "\nTime budgets:\n" +
            paragraph("With --ensure-time each test's time is judged against the limits of its "
                      "kind, given in milliseconds as WARN,CRITICAL by a variable: " +
                      time_budget_defaults() +
                      ". A test that takes longer than its warning limit is reported; one that "
                      "takes longer than its critical limit fails.");
    text += "\nMarking tests:\n" +
            paragraph("A test passes by returning and fails when one of its checks fails. A test "
                      "registered as ignored is not run unless --ignored or --include-ignored "
                      "asks for it; a test registered as expected to fail passes only by "
                      "failing.");
    // Ends with the suite's own variables, which are used nowhere else in the text.
    text += usage_epilogue(suite_variables);
    return text;
}


}  // namespace harness
