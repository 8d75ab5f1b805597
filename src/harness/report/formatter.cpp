#include "harness/report/formatter.hpp"

namespace harness {
namespace {

class TeeFormatter final : public Formatter {
public:
    TeeFormatter(std::unique_ptr<Formatter> first, std::unique_ptr<Formatter> second)
        : first_(std::move(first)), second_(std::move(second)) {}

    void list(const std::vector<const TestEntry*>& tests, std::size_t filtered_out) override {
        both([&](Formatter& f) { f.list(tests, filtered_out); });
    }
    void run_start(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override {
        both([&](Formatter& f) { f.run_start(test_count, shuffle_seed); });
    }
    void test_start(const TestEntry& entry) override {
        both([&](Formatter& f) { f.test_start(entry); });
    }
    void test_long_running(const TestEntry& entry, unsigned seconds) override {
        both([&](Formatter& f) { f.test_long_running(entry, seconds); });
    }
    void test_result(const TestResult& result) override {
        both([&](Formatter& f) { f.test_result(result); });
    }
    void test_retrying(const TestResult& failed_try) override {
        both([&](Formatter& f) { f.test_retrying(failed_try); });
    }
    void test_not_run(const TestEntry& entry, NotRunCause cause) override {
        both([&](Formatter& f) { f.test_not_run(entry, cause); });
    }
    void test_interrupted(const TestEntry& entry, std::chrono::duration<double> ran) override {
        both([&](Formatter& f) { f.test_interrupted(entry, ran); });
    }
    void run_end(const RunEnd& end) override { both([&](Formatter& f) { f.run_end(end); }); }
    void run_interrupted(const RunInterrupted& what) override {
        both([&](Formatter& f) { f.run_interrupted(what); });
    }

private:
    template <class Event>
    void both(Event event) {
        event(*first_);
        event(*second_);
    }

    std::unique_ptr<Formatter> first_;
    std::unique_ptr<Formatter> second_;
};

}  // namespace

std::unique_ptr<Formatter> tee_formatter(std::unique_ptr<Formatter> first,
                                         std::unique_ptr<Formatter> second) {
    return std::make_unique<TeeFormatter>(std::move(first), std::move(second));
}

std::string_view not_run_reason(NotRunCause cause) {
    if (cause == NotRunCause::interrupted) return "an interrupt stopped the run before this test started";
    return "--fail-fast stopped the run after a failure";
}

std::string format_seconds(std::chrono::duration<double> elapsed) {
    return platform::fixed_decimal(elapsed.count(), 2) + "s";
}

std::string long_running_sentence(const TestEntry& entry, unsigned seconds) {
    return "test " + std::string(entry.name) + " has been running for over " +
           std::to_string(seconds) + " seconds";
}

std::optional<std::string> time_note(const TestResult& result) {
    if (!result.over_budget || !result.duration) return std::nullopt;
    if (result.failure && result.failure->kind == FailureKind::over_budget) return std::nullopt;
    return over_budget_sentence(*result.entry, *result.duration, *result.over_budget);
}

namespace {

std::string plural(std::size_t count, std::string_view word) {
    std::string text = std::to_string(count) + " " + std::string(word);
    if (count != 1) text += "s";
    return text;
}

}  // namespace

std::string list_text(const std::vector<const TestEntry*>& tests, bool with_totals) {
    std::string text;
    for (const TestEntry* entry : tests) text += std::string(entry->name) + ": test\n";
    if (with_totals) {
        if (!tests.empty()) text += "\n";
        text += plural(tests.size(), "test") + ", " + plural(0, "benchmark") + "\n";
    }
    return text;
}

std::string attempt_label(std::size_t run, std::size_t try_number, const FormatSettings& settings) {
    std::string parts;
    if (run != 0) parts = "run " + std::to_string(run) + " of " + std::to_string(settings.repeat);
    if (try_number != 0)
        parts += (parts.empty() ? "" : ", ") + std::string("try ") + std::to_string(try_number) + " of " +
                 std::to_string(settings.retries + 1);
    return parts.empty() ? std::string() : " (" + parts + ")";
}

std::string_view first_line(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

}  // namespace harness
