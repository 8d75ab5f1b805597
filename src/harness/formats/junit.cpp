#include "junit.hpp"

#include <vector>

namespace harness {
namespace {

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

std::string xml_seconds(std::chrono::duration<double> d) { return fixed_decimal(d.count(), 6); }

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
               std::to_string(t.ignored) + "\" time=\"" + xml_seconds(end.elapsed) + "\">";
        for (const auto& r : results_) {
            doc += "<testcase classname=\"" + std::string(kind_text(r.entry->kind)) +
                   "\" name=\"" + xml_text(r.entry->name) + "\"";
            if (r.duration) doc += " time=\"" + xml_seconds(*r.duration) + "\"";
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

std::unique_ptr<Formatter> make_junit_formatter(ReportWriter& out) {
    return std::make_unique<JunitFormatter>(out);
}

}  // namespace harness
