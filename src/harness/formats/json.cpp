#include "json.hpp"

#include "platform/text.hpp"

namespace harness {

std::string json_string(std::string_view text) { return "\"" + platform::json_escape(text) + "\""; }

namespace {

std::string json_seconds(std::chrono::duration<double> d) { return fixed_decimal(d.count(), 6); }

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
        if (result.duration) line += R"(,"exec_time":)" + json_seconds(*result.duration);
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
                   R"(,"exec_time":)" + json_seconds(end.elapsed) + "}\n");
    }

private:
    ReportWriter& out_;
};

}  // namespace

std::unique_ptr<Formatter> make_json_formatter(ReportWriter& out) {
    return std::make_unique<JsonFormatter>(out);
}

}  // namespace harness
