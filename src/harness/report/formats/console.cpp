#include "harness/report/formats/console.hpp"

#include <algorithm>

namespace harness {

namespace {
constexpr std::string_view reset = "\x1b[0m";
}

std::string long_running_line(const TestEntry& entry, unsigned seconds) {
    return long_running_sentence(entry, seconds) + "\n";
}

void ConsoleFormatter::list(const std::vector<const TestEntry*>& tests, std::size_t) {
    out_.write(list_text(tests, true));
}

void ConsoleFormatter::run_start(std::size_t count, std::optional<std::uint64_t> seed) {
    total_ = count;
    std::string line = "\nrunning " + std::to_string(count) + (count == 1 ? " test" : " tests");
    if (seed) line += "; shuffle seed " + std::to_string(*seed);
    out_.write(line + "\n");
}

void ConsoleFormatter::run_end(const RunEnd& end) {
    if (end.show_output) write_results("successes", end.successes);
    if (end.totals.failed != 0) write_results("failures", end.failures);
    if (!time_notes_.empty()) {
        std::string text = "\nslow tests:\n";
        for (const auto& line : time_notes_) text += "    " + line + "\n";
        out_.write(text);
    }
    std::string line = "\ntest result: ";
    line += end.totals.failed == 0 ? coloured("ok", green) : coloured("FAILED", red);
    line += ". " + std::to_string(end.totals.passed) + " passed; " +
            std::to_string(end.totals.failed) + " failed; " +
            std::to_string(end.totals.ignored) + " ignored; " +
            std::to_string(end.totals.measured) + " measured; " +
            std::to_string(end.totals.filtered_out) + " filtered out; finished in " +
            format_seconds(end.elapsed) + "\n\n";
    out_.write(line);
}

void ConsoleFormatter::note_time(const TestResult& result) {
    if (auto note = time_note(result)) time_notes_.push_back(std::move(*note));
}

std::string ConsoleFormatter::coloured(std::string_view word, std::string_view colour) const {
    if (!settings_.colour) return std::string(word);
    return std::string(colour) + std::string(word) + std::string(reset);
}

void ConsoleFormatter::write_results(std::string_view title, const std::vector<FinishedTest>& tests) {
    std::string text = "\n" + std::string(title) + ":\n";
    const bool any_output = std::any_of(tests.begin(), tests.end(),
                                        [](const FinishedTest& t) { return !t.output.empty(); });
    if (any_output) {
        text += "\n";
        for (const auto& test : tests) {
            if (test.output.empty()) continue;
            text += "---- " + test.name + " stdout ----\n" + test.output + "\n";
        }
    }
    text += "\n" + std::string(title) + ":\n";
    std::vector<std::string_view> names;
    for (const auto& test : tests) names.push_back(test.name);
    std::sort(names.begin(), names.end());
    for (auto name : names) text += "    " + std::string(name) + "\n";
    out_.write(text);
}

}  // namespace harness
