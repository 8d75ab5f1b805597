/*
 * Writes a run as JSON objects, one a line, as the runner reports each event. test_event opens a
 * test's object and leaves its brace open; the callers append their own fields and close it, while
 * suite_event builds the closing object whole. Free text passes through json_string, and the two
 * texts that can be long through json_bounded_string. The formatter keeps no record of earlier
 * events, so a line depends only on its arguments and the settings.
 */
#include "harness/report/formats/json.hpp"

#include <algorithm>

#include "harness/report/formats/bounded_text.hpp"
#include "platform/text/text.hpp"

namespace harness {

// Decoding comes before escaping, so that json_escape is given code points and not raw bytes that
// may be ill-formed. The quotes are part of the result, and callers add none.
std::string json_string(std::string_view text) {
    return "\"" + platform::json_escape(platform::decode_utf8_lossy(text)) + "\"";
}

std::string json_bounded_string(std::string_view text, std::size_t limit) {
    // Escapes make a byte up to six: cut the text until its escaped form fits.
    std::size_t room = limit;
    // Each pass cuts the original text afresh, not the last cut. Room 0 ends the loop whatever the
    // size, since a limit below 2 could not hold even the two quotes.
    for (;;) {
        std::string quoted = json_string(bounded_text(text, room));
        if (quoted.size() <= limit || room == 0) return quoted;
        // Scales the room by how far the quoted form overshot, less five per cent because escapes
        // may be spread unevenly. With limit 100, room 100 and a quoted size of 200, the next room
        // is 100 * 0.95 * 100 / 200 = 47.5, cut to 47.
        const std::size_t smaller = static_cast<std::size_t>(static_cast<double>(room) * 0.95 *
                                                             static_cast<double>(limit) /
                                                             static_cast<double>(quoted.size()));
        // Lowers the room by at least one on each pass, so the loop ends. The subtraction cannot
        // wrap, because room 0 has already returned.
        room = std::min(smaller, room - 1);
    }
}

namespace {

std::string json_seconds(std::chrono::duration<double> d) { return platform::fixed_decimal(d.count(), 6); }

// The start of a test's event: type, event, name, and which run of a
// repeated test it is about.
std::string test_event(std::string_view event, const TestEntry& entry) {
    // The event word goes in unescaped, so it must be a plain literal; the name is escaped by
    // json_string.
    std::string text = R"({"type":"test","event":")" + std::string(event) + R"(","name":)" +
                       json_string(entry.name);
    // Run 0 stands for a test that is not repeated, and the field is then left out.
    if (entry.run != 0) text += R"(,"run":)" + std::to_string(entry.run);
    return text;
}

// The test's labels, when it has any.
std::string label_field(const TestEntry& entry) {
    std::string words;
    // Splits on runs of spaces: " slow  net" drops one space, takes "slow", drops two, takes "net"
    // and gives ["slow","net"]. For the last word find returns npos, so substr takes all that is
    // left.
    for (std::string_view rest = entry.labels; !rest.empty();) {
        const std::size_t start = rest.find_first_not_of(' ');
        // Only spaces are left, so there is no further word; without this check npos would be
        // passed to remove_prefix.
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const std::string_view word = rest.substr(0, rest.find(' '));
        words += (words.empty() ? "" : ",") + json_string(word);
        rest.remove_prefix(word.size());
    }
    return words.empty() ? std::string() : R"(,"labels":[)" + words + "]";
}

// Where the test's name stands in its source, when the registry knows it.
std::string source_fields(const TestEntry& entry) {
    if (entry.span.file.empty()) return {};
    return R"(,"source_path":)" + json_string(entry.span.file) +
           R"(,"start_line":)" + std::to_string(entry.span.start_line) +
           R"(,"start_col":)" + std::to_string(entry.span.start_col) +
           R"(,"end_line":)" + std::to_string(entry.span.end_line) +
           R"(,"end_col":)" + std::to_string(entry.span.end_col);
}

// Gives the event word for a verdict; passed leaves the switch and becomes "ok".
std::string_view verdict_event(Verdict verdict) {
    switch (verdict) {
        case Verdict::passed: break;
        case Verdict::failed: return "failed";
        case Verdict::ignored: return "ignored";
    }
    return "ok";
}

// The closing event; `extra`: the fields only this kind of ending has;
// `flaky`: the count of flaky tests, in a run with retries.
std::string suite_event(std::string_view event, std::string_view extra, const RunTotals& t,
                        std::chrono::duration<double> elapsed, bool flaky) {
    // The extra text lands straight after the event's closing quote, so it must be empty or begin
    // with a comma.
    return R"({"type":"suite","event":")" + std::string(event) + "\"" + std::string(extra) +
           R"(,"passed":)" + std::to_string(t.passed) + R"(,"failed":)" + std::to_string(t.failed) +
           R"(,"ignored":)" + std::to_string(t.ignored) +
           R"(,"not_run":)" + std::to_string(t.not_run) + R"(,"measured":)" + std::to_string(t.measured) +
           R"(,"filtered_out":)" + std::to_string(t.filtered_out) +
           (flaky ? R"(,"flaky":)" + std::to_string(t.flaky) : std::string()) +
           R"(,"exec_time":)" + json_seconds(elapsed) + "}\n";
}

// What a test's result and each of its failed tries say after the name.
std::string result_fields(const TestResult& result) {
    std::string line;
    if (result.try_number != 0) line += R"(,"try":)" + std::to_string(result.try_number);
    if (result.duration) line += R"(,"exec_time":)" + json_seconds(*result.duration);
    // The summary is preferred, and the full message stands in when the summary is empty. Either
    // is cut to the default limit of json_bounded_string, as is the output below.
    if (result.failure)
        line += R"(,"failure_type":")" + std::string(failure_type(result.failure->kind)) +
                R"(","message":)" +
                json_bounded_string(result.failure->summary.empty() ? result.failure->message
                                                                    : result.failure->summary);
    if (result.over_budget)
        line += std::string(R"(,"over_time_limit":)") +
                (result.over_budget->kind == BudgetLimit::warn ? R"("warn")" : R"("critical")") +
                R"(,"time_limit":)" + json_seconds(result.over_budget->limit);
    if (is_flaky(result)) line += R"(,"flaky":true)";
    if (!result.output.empty()) line += R"(,"stdout":)" + json_bounded_string(result.output);
    return line;
}

// Each handler hands its text to the writer in one call. The writer is held by reference and must
// outlive the formatter.
class JsonFormatter final : public Formatter {
public:
    JsonFormatter(const FormatSettings& settings, ReportWriter& out) : settings_(settings), out_(out) {}

    void list(const std::vector<const TestEntry*>& tests, std::size_t filtered_out) override {
        std::string text = R"({"type":"suite","event":"discovery_started","test_count":)" +
                           std::to_string(tests.size()) + "}\n";
        // Every test gets its own line, but the whole listing is gathered first and written
        // together with the two suite events around it.
        for (const TestEntry* entry : tests)
            text += test_event("discovered", *entry) + R"(,"ignored":)" +
                    (entry->ignored ? "true" : "false") + source_fields(*entry) + label_field(*entry) + "}\n";
        text += R"({"type":"suite","event":"discovery_completed","tests":)" +
                std::to_string(tests.size()) + R"(,"benchmarks":0,"filtered_out":)" +
                std::to_string(filtered_out) + "}\n";
        out_.write(text);
    }

    void run_start(std::size_t count, std::optional<std::uint64_t> seed) override {
        std::string line = R"({"type":"suite","event":"started","test_count":)" +
                           std::to_string(count);
        // The seed, retries and repeat fields appear only when they differ from a plain run: no
        // seed, 0 retries, 1 repeat.
        if (seed) line += R"(,"shuffle_seed":)" + std::to_string(*seed);
        if (settings_.retries != 0) line += R"(,"retries":)" + std::to_string(settings_.retries);
        if (settings_.repeat != 1) line += R"(,"repeat":)" + std::to_string(settings_.repeat);
        out_.write(line + "}\n");
    }

    void test_start(const TestEntry& entry) override {
        out_.write(test_event("started", entry) + source_fields(entry) + "}\n");
    }

    void test_long_running(const TestEntry& entry, unsigned seconds) override {
        out_.write(test_event("long_running", entry) + R"(,"seconds":)" +
                   std::to_string(seconds) + "}\n");
    }

    void test_result(const TestResult& result) override {
        const TestEntry& entry = *result.entry;
        std::string line = test_event(verdict_event(result.verdict), entry);
        if (result.verdict == Verdict::ignored && !entry.ignore_reason.empty())
            line += R"(,"reason":)" + json_string(entry.ignore_reason);
        out_.write(line + result_fields(result) + "}\n");
    }

    void test_retrying(const TestResult& failed_try) override {
        // Shares result_fields with test_result, so a failed try carries the same fields as a
        // final result, under its own event name.
        out_.write(test_event("try_failed", *failed_try.entry) + result_fields(failed_try) + "}\n");
    }

    void test_not_run(const TestEntry& entry, NotRunCause cause) override {
        out_.write(test_event("not_run", entry) + R"(,"reason":)" + json_string(not_run_reason(cause)) +
                   "}\n");
    }

    void test_interrupted(const TestEntry& entry, std::chrono::duration<double> ran) override {
        out_.write(test_event("interrupted", entry) + R"(,"exec_time":)" + json_seconds(ran) + "}\n");
    }

    void run_end(const RunEnd& end) override {
        // Only failed tests decide the word: 3 passed and 2 not run still end as "ok", with the 2
        // shown under not_run.
        out_.write(suite_event(end.totals.failed == 0 ? "ok" : "failed", "", end.totals, end.elapsed,
                               settings_.retries != 0));
    }

    void run_interrupted(const RunInterrupted& what) override {
        // The count of interrupted tests goes in as an extra field, since suite_event does not
        // write it for a run that ended normally.
        out_.write(suite_event("interrupted",
                               R"(,"by":)" + json_string(what.by) + R"(,"interrupted":)" +
                                   std::to_string(what.totals.interrupted),
                               what.totals, what.elapsed, settings_.retries != 0));
    }

private:
    FormatSettings settings_;
    ReportWriter& out_;
};

}  // namespace

std::unique_ptr<Formatter> make_json_formatter(const FormatSettings& settings, ReportWriter& out) {
    return std::make_unique<JsonFormatter>(settings, out);
}

}  // namespace harness
