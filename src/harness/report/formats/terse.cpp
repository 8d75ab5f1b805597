#include "harness/report/formats/terse.hpp"

#include "harness/report/formats/console.hpp"

namespace harness {
namespace {

// One character per test; a count at the end of every full row.
class TerseFormatter final : public ConsoleFormatter {
public:
    using ConsoleFormatter::ConsoleFormatter;
    static constexpr std::size_t row_width = 88;

    // The names alone, without the totals.
    void list(const std::vector<const TestEntry*>& tests, std::size_t) override {
        out_.write(list_text(tests, false));
    }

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
        note_result(result);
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

}  // namespace

std::unique_ptr<Formatter> make_terse_formatter(const FormatSettings& settings, ReportWriter& out) {
    return std::make_unique<TerseFormatter>(settings, out);
}

}  // namespace harness
