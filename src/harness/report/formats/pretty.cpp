/*
 * Prints one line for each test result in the long console form. In serial mode test_start opens
 * the line and test_result finishes it; in parallel mode test_result writes the whole line, since
 * other tests may report in between. The start line, closing sections and summary come from
 * ConsoleFormatter, which relies on note_result being called for each result.
 */
#include "harness/report/formats/pretty.hpp"

#include "harness/report/formats/console.hpp"

namespace harness {
namespace {

class PrettyFormatter final : public ConsoleFormatter {
public:
    using ConsoleFormatter::ConsoleFormatter;

    void test_start(const TestEntry& entry) override {
        // In serial mode the line is opened before the test runs.
        if (!settings_.parallel) out_.write("test " + std::string(entry.name) + " ... ");
    }

    void test_long_running(const TestEntry& entry, unsigned seconds) override {
        out_.write(long_running_line(entry, seconds));
    }

    void test_result(const TestResult& result) override {
        std::string line;
        // In serial mode the name is already on the screen, so the line begins with the verdict.
        if (settings_.parallel) line = "test " + std::string(result.entry->name) + " ... ";
        switch (result.verdict) {
            case Verdict::passed: line += coloured("ok", green); break;
            case Verdict::failed: line += coloured("FAILED", red); break;
            case Verdict::ignored:
                line += coloured("ignored", yellow);
                if (!result.entry->ignore_reason.empty())
                    line += ", " + std::string(result.entry->ignore_reason);
                break;
        }
        if (settings_.report_time && result.duration)
            line += " <" + platform::fixed_decimal(result.duration->count(), 3) + "s>";
        // The verdict and the line about tries go out in one write, so that they stay together.
        out_.write(line + "\n" + tries_line(result, settings_));
        note_result(result);
    }
};

}  // namespace

std::unique_ptr<Formatter> make_pretty_formatter(const FormatSettings& settings, ReportWriter& out) {
    return std::make_unique<PrettyFormatter>(settings, out);
}

}  // namespace harness
