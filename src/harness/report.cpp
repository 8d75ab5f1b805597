#include "report.hpp"

#include "platform/text.hpp"

#include <algorithm>
#include <cstdio>

namespace harness {

void ReportWriter::write(std::string_view bytes) {
    if (error_ || bytes.empty()) return;
    std::optional<std::string> failure;
    {
        std::lock_guard lock(console_mutex());
        failure = host_.write(OutStream::out, bytes);
    }
    if (failure) error_ = std::move(failure);
}

void ReportWriter::set_error(std::string description) {
    if (!error_) error_ = std::move(description);
}

std::string format_seconds(std::chrono::duration<double> elapsed) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2fs", elapsed.count());
    return text;
}

namespace {

constexpr std::string_view green = "\x1b[32m";
constexpr std::string_view red = "\x1b[31m";
constexpr std::string_view yellow = "\x1b[33m";
constexpr std::string_view reset = "\x1b[0m";

std::string plural(std::size_t count, std::string_view word) {
    std::string text = std::to_string(count) + " " + std::string(word);
    if (count != 1) text += "s";
    return text;
}

std::string seconds_3(std::chrono::duration<double> d) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3fs", d.count());
    return text;
}

std::string run_start_line(std::size_t count, std::optional<std::uint64_t> seed) {
    std::string line = "\nrunning " + std::to_string(count) + (count == 1 ? " test" : " tests");
    if (seed) line += "; shuffle seed " + std::to_string(*seed);
    return line + "\n";
}

std::string long_running_line(const TestEntry& entry, unsigned seconds) {
    return "test " + std::string(entry.name) + " has been running for over " +
           std::to_string(seconds) + " seconds\n";
}

// What pretty and terse share: the closing sections and the summary.
class ConsoleFormatter : public Formatter {
public:
    ConsoleFormatter(const FormatSettings& settings, ReportWriter& out)
        : settings_(settings), out_(out) {}

    void run_start(std::size_t count, std::optional<std::uint64_t> seed) override {
        total_ = count;
        out_.write(run_start_line(count, seed));
    }

    void run_end(const RunEnd& end) override {
        if (end.show_output) write_results("successes", end.successes);
        if (end.totals.failed != 0) write_results("failures", end.failures);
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

protected:
    std::string coloured(std::string_view word, std::string_view colour) const {
        if (!settings_.colour) return std::string(word);
        return std::string(colour) + std::string(word) + std::string(reset);
    }

    void write_results(std::string_view title, const std::vector<FinishedTest>& tests) {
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

    FormatSettings settings_;
    ReportWriter& out_;
    std::size_t total_ = 0;
};

class PrettyFormatter final : public ConsoleFormatter {
public:
    using ConsoleFormatter::ConsoleFormatter;

    void test_start(const TestEntry& entry) override {
        if (!settings_.parallel) out_.write("test " + std::string(entry.name) + " ... ");
    }

    void test_long_running(const TestEntry& entry, unsigned seconds) override {
        out_.write(long_running_line(entry, seconds));
    }

    void test_result(const TestResult& result) override {
        std::string line;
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
        if (result.duration) line += " <" + seconds_3(*result.duration) + ">";
        out_.write(line + "\n");
    }
};

// One character per test; a count at the end of every full row.
class TerseFormatter final : public ConsoleFormatter {
public:
    using ConsoleFormatter::ConsoleFormatter;
    static constexpr std::size_t row_width = 88;

    void test_start(const TestEntry&) override {}

    void test_long_running(const TestEntry& entry, unsigned seconds) override {
        std::string text = column_ > 0 ? "\n" : "";
        column_ = 0;
        out_.write(text + long_running_line(entry, seconds));
    }

    void test_result(const TestResult& result) override {
        std::string text;
        switch (result.verdict) {
            case Verdict::passed: text = coloured(".", green); break;
            case Verdict::failed: text = coloured("F", red); break;
            case Verdict::ignored: text = coloured("i", yellow); break;
        }
        ++done_;
        if (++column_ == row_width) {
            text += " " + std::to_string(done_) + "/" + std::to_string(total_) + "\n";
            column_ = 0;
        }
        out_.write(text);
    }

    void run_end(const RunEnd& end) override {
        if (column_ > 0) out_.write("\n");
        column_ = 0;
        ConsoleFormatter::run_end(end);
    }

private:
    std::size_t column_ = 0;
    std::size_t done_ = 0;
};

std::string json_string(std::string_view text) { return "\"" + platform::json_escape(text) + "\""; }

std::string double_text(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// One JSON object a line, one line an event.
class JsonFormatter final : public Formatter {
public:
    explicit JsonFormatter(ReportWriter& out) : out_(out) {}

    void run_start(std::size_t count, std::optional<std::uint64_t> seed) override {
        std::string line = R"({"type":"suite","event":"started","test_count":)" +
                           std::to_string(count);
        if (seed) line += R"(,"shuffle_seed":)" + std::to_string(*seed);
        out_.write(line + "}\n");
    }

    void test_start(const TestEntry& entry) override {
        std::string line = R"({"type":"test","event":"started","name":)" + json_string(entry.name);
        if (!entry.span.file.empty()) {
            line += R"(,"source_path":)" + json_string(entry.span.file) +
                    R"(,"start_line":)" + std::to_string(entry.span.start_line) +
                    R"(,"start_col":)" + std::to_string(entry.span.start_col) +
                    R"(,"end_line":)" + std::to_string(entry.span.end_line) +
                    R"(,"end_col":)" + std::to_string(entry.span.end_col);
        }
        out_.write(line + "}\n");
    }

    void test_long_running(const TestEntry& entry, unsigned seconds) override {
        out_.write(R"({"type":"test","event":"long_running","name":)" + json_string(entry.name) +
                   R"(,"seconds":)" + std::to_string(seconds) + "}\n");
    }

    void test_result(const TestResult& result) override {
        std::string line = R"({"type":"test","name":)" + json_string(result.entry->name) +
                           R"(,"event":)";
        switch (result.verdict) {
            case Verdict::passed: line += R"("ok")"; break;
            case Verdict::failed: line += R"("failed")"; break;
            case Verdict::ignored: line += R"("ignored")"; break;
        }
        if (result.verdict == Verdict::ignored && !result.entry->ignore_reason.empty())
            line += R"(,"reason":)" + json_string(result.entry->ignore_reason);
        if (result.duration) line += R"(,"exec_time":)" + double_text(result.duration->count());
        if (!result.output.empty()) line += R"(,"stdout":)" + json_string(result.output);
        out_.write(line + "}\n");
    }

    void run_end(const RunEnd& end) override {
        const auto& t = end.totals;
        out_.write(std::string(R"({"type":"suite","event":)") +
                   (t.failed == 0 ? R"("ok")" : R"("failed")") +
                   R"(,"passed":)" + std::to_string(t.passed) +
                   R"(,"failed":)" + std::to_string(t.failed) +
                   R"(,"ignored":)" + std::to_string(t.ignored) +
                   R"(,"measured":)" + std::to_string(t.measured) +
                   R"(,"filtered_out":)" + std::to_string(t.filtered_out) +
                   R"(,"exec_time":)" + double_text(end.elapsed.count()) + "}\n");
    }

private:
    ReportWriter& out_;
};

std::string xml_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                // XML 1.0 has no place for the other control characters.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\r' && c != '\t')
                    out += "\xEF\xBF\xBD";
                else
                    out += c;
        }
    }
    return out;
}

std::string_view kind_text(TestKind kind) {
    switch (kind) {
        case TestKind::unit: return "unit";
        case TestKind::integration: return "integration";
        case TestKind::doc: return "doc";
    }
    return "integration";
}

// One XML document, written when the run ends.
class JunitFormatter final : public Formatter {
public:
    explicit JunitFormatter(ReportWriter& out) : out_(out) {}

    void run_start(std::size_t, std::optional<std::uint64_t>) override {}
    void test_start(const TestEntry&) override {}
    void test_long_running(const TestEntry&, unsigned) override {}
    void test_result(const TestResult& result) override { results_.push_back(result); }

    void run_end(const RunEnd& end) override {
        const auto& t = end.totals;
        std::string doc = R"(<?xml version="1.0" encoding="UTF-8"?>)";
        doc += "<testsuites><testsuite name=\"golden\" tests=\"" +
               std::to_string(t.passed + t.failed + t.ignored) + "\" failures=\"" +
               std::to_string(t.failed) + "\" errors=\"0\" skipped=\"" +
               std::to_string(t.ignored) + "\" time=\"" + double_text(end.elapsed.count()) +
               "\">";
        for (const auto& r : results_) {
            doc += "<testcase classname=\"" + std::string(kind_text(r.entry->kind)) +
                   "\" name=\"" + xml_text(r.entry->name) + "\"";
            if (r.duration) doc += " time=\"" + double_text(r.duration->count()) + "\"";
            doc += ">";
            if (r.verdict == Verdict::failed) doc += R"(<failure type="assertion"/>)";
            if (r.verdict == Verdict::ignored) doc += "<skipped/>";
            if (!r.output.empty())
                doc += "<system-out>" + xml_text(r.output) + "</system-out>";
            doc += "</testcase>";
        }
        doc += "</testsuite></testsuites>\n";
        out_.write(doc);
    }

private:
    ReportWriter& out_;
    std::vector<TestResult> results_;
};

}  // namespace

std::unique_ptr<Formatter> make_formatter(const FormatSettings& settings, ReportWriter& out) {
    switch (settings.format) {
        case ReportFormat::pretty: return std::make_unique<PrettyFormatter>(settings, out);
        case ReportFormat::terse: return std::make_unique<TerseFormatter>(settings, out);
        case ReportFormat::json: return std::make_unique<JsonFormatter>(out);
        case ReportFormat::junit: return std::make_unique<JunitFormatter>(out);
    }
    return std::make_unique<PrettyFormatter>(settings, out);
}

void write_list(ReportFormat format, const std::vector<const TestEntry*>& tests,
                ReportWriter& out) {
    std::string text;
    if (format == ReportFormat::json) {
        for (const TestEntry* entry : tests)
            text += R"({"type":"test","event":"discovered","name":)" + json_string(entry->name) +
                    "}\n";
        out.write(text);
        return;
    }
    for (const TestEntry* entry : tests) text += std::string(entry->name) + ": test\n";
    if (format != ReportFormat::terse) {
        if (!tests.empty()) text += "\n";
        text += plural(tests.size(), "test") + ", " + plural(0, "benchmark") + "\n";
    }
    out.write(text);
}

}  // namespace harness
