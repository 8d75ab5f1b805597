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

std::string tries_line(const TestResult& result, const FormatSettings& settings) {
    if (result.try_number == 0) return {};
    const std::string head = "test " + std::string(result.entry->name);
    const std::string of = " of " + std::to_string(settings.retries + 1);
    if (is_flaky(result))
        return head + " passed on try " + std::to_string(result.try_number) + of +
               (settings.flaky_fails ? " (flaky, counted as failed)\n" : " (flaky)\n");
    if (result.verdict != Verdict::failed) return {};
    if (result.try_number == settings.retries + 1)
        return head + " failed on all " + std::to_string(result.try_number) + " tries\n";
    return head + " failed on try " + std::to_string(result.try_number) + of +
           "; not tried again, as the run is stopping\n";
}

ConsoleFormatter::Runs& ConsoleFormatter::runs_of(const TestEntry& entry) {
    auto [at, added] = runs_index_.try_emplace(entry.name, runs_.size());
    if (added) runs_.push_back({entry.name});
    return runs_[at->second];
}

void ConsoleFormatter::test_not_run(const TestEntry& entry, NotRunCause) {
    if (entry.run != 0) ++runs_of(entry).not_run;
}

void ConsoleFormatter::note_result(const TestResult& result) {
    if (auto note = time_note(result)) time_notes_.push_back(std::move(*note));
    if (result.entry->run == 0) return;
    Runs& runs = runs_of(*result.entry);
    ++runs.ended;
    if (result.verdict == Verdict::failed) ++runs.failed;
}

void ConsoleFormatter::run_end(const RunEnd& end) {
    if (end.show_output) write_results("successes", end.successes);
    if (end.totals.failed != 0) write_results("failures", end.failures);
    if (!end.flaky.empty()) write_results("flaky tests", end.flaky);
    if (!time_notes_.empty()) {
        std::string text = "\nslow tests:\n";
        for (const auto& line : time_notes_) text += "    " + line + "\n";
        out_.write(text);
    }
    if (!runs_.empty()) {
        std::string text = "\nruns of each test:\n";
        for (const Runs& runs : runs_) {
            text += "    " + std::string(runs.name) + ": ";
            if (runs.ended != 0)
                text += std::to_string(runs.failed) + " of " + std::to_string(runs.ended) + " runs failed" +
                        (runs.not_run != 0 ? ", " : "");
            if (runs.not_run != 0) text += std::to_string(runs.not_run) + " not run";
            text += "\n";
        }
        out_.write(text);
    }
    std::string line = "\ntest result: ";
    line += end.totals.failed == 0 ? coloured("ok", green) : coloured("FAILED", red);
    line += ". " + std::to_string(end.totals.passed) + " passed; " +
            std::to_string(end.totals.failed) + " failed; " +
            std::to_string(end.totals.ignored) + " ignored; " +
            std::to_string(end.totals.measured) + " measured; " +
            std::to_string(end.totals.filtered_out) + " filtered out; finished in " +
            format_seconds(end.elapsed) + "\n";
    if (settings_.retries != 0) {
        const std::size_t n = end.totals.flaky;
        line += std::to_string(n) + (n == 1 ? " test" : " tests") + " flaky";
        if (n != 0) line += settings_.flaky_fails ? ": passed on a retry, counted as failed" : ": passed on a retry";
        line += "\n";
    }
    out_.write(line + "\n");
}

std::string ConsoleFormatter::coloured(std::string_view word, std::string_view colour) const {
    if (!settings_.colour) return std::string(word);
    return std::string(colour) + std::string(word) + std::string(reset);
}

void ConsoleFormatter::write_results(std::string_view title, std::span<const FinishedTest> tests) {
    std::string text = "\n" + std::string(title) + ":\n";
    const bool any_output = std::any_of(tests.begin(), tests.end(),
                                        [](const FinishedTest& t) { return !t.output.empty(); });
    if (any_output) {
        text += "\n";
        for (const auto& test : tests) {
            if (test.output.empty()) continue;
            text += "---- " + test.name + attempt_label(test.run, test.try_number, settings_) + " stdout ----\n" +
                    test.output + "\n";
        }
    }
    text += "\n" + std::string(title) + ":\n";
    // Each test once, also when several of its runs or tries are listed.
    std::vector<std::string_view> names;
    for (const auto& test : tests) names.push_back(test.name);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (auto name : names) text += "    " + std::string(name) + "\n";
    out_.write(text);
}

}  // namespace harness
