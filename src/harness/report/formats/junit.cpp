/*
 * Collects a run in memory and writes it as one XML document when the run ends, is interrupted, or
 * is only listed. The event handlers do not write as tests go by: they find or add the test's Case
 * through case_of and record its state, result and notes there. document then counts the cases by
 * state, writes the suite elements with those counts, and has test_case render each case. The
 * entries the runner passes in are kept by pointer, so they must live until the document is
 * written.
 */
#include "harness/report/formats/junit.hpp"

#include <cstdio>
#include <unordered_map>
#include <vector>

#include "harness/report/formats/bounded_text.hpp"
#include "platform/text/text.hpp"

namespace harness {

std::string xml_escape(std::string_view text, XmlContext context) {
    const bool attribute = context == XmlContext::attribute;
    std::string out;
    out.reserve(text.size());
    // Within the switch, continue moves on to the next character, while break leads to the check
    // of allowed characters below.
    for (char32_t cp : platform::utf8_to_code_points(text)) {
        switch (cp) {
            case U'&': out += "&amp;"; continue;
            case U'<': out += "&lt;"; continue;
            case U'>': out += "&gt;"; continue;
            case U'"': out += "&quot;"; continue;
            case U'\'': out += "&apos;"; continue;
            case U'\r': out += "&#13;"; continue;
            // In body text a line feed or tab stays as it is, which keeps output readable; only an
            // attribute needs the reference.
            case U'\n': out += attribute ? "&#10;" : "\n"; continue;
            case U'\t': out += attribute ? "&#9;" : "\t"; continue;
            default: break;
        }
        // The gaps between the ranges leave out the surrogates, U+FFFE and U+FFFF, and the lower
        // bound the control characters. The escape character 0x1B that starts a terminal colour
        // code therefore becomes U+FFFD, and the rest of the code stays as text.
        const bool allowed = (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
                             (cp >= 0x10000 && cp <= 0x10FFFF);
        platform::append_utf8(out, allowed ? cp : char32_t{0xFFFD});
    }
    return out;
}

std::string junit_timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor, unlike a cast, rounds towards the past, so the time within the day is never negative.
    // One second before 1970 falls on day -1 with 86399 seconds left, which gives
    // 1969-12-31T23:59:59.
    const auto second = floor<seconds>(time);
    const auto day = floor<days>(second);
    const year_month_day date{day};
    const hh_mm_ss clock{second - day};
    // A four-digit year takes 25 characters and the terminator; snprintf would cut a longer text
    // instead of passing the end.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d+00:00", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

namespace {

// Starts with a space, so that calls can be joined directly after an element's name. The value is
// escaped here and must come in raw, or it would be escaped twice; the name is written as it is.
std::string attr(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + xml_escape(value, XmlContext::attribute) + "\"";
}

std::string attr(std::string_view name, std::size_t value) {
    return attr(name, std::to_string(value));
}

std::string xml_seconds(std::chrono::duration<double> d) { return platform::fixed_decimal(d.count(), 3); }

// One test case as the document shows it. Cases keep the order in which the
// runner first mentioned them: the order of starting, then the tests that
// never started.
struct Case {
    // A case starts as running and leaves that state only by a result, a not-run report or a
    // listing. What is still running when the document is built counts as an error.
    enum class State { running, ended, not_run, listed };

    const TestEntry* entry = nullptr;
    State state = State::running;
    std::optional<TestResult> result;
    NotRunCause not_run_cause = NotRunCause::fail_fast;
    std::chrono::duration<double> ran{0};  // of a test cut short
    std::vector<std::string> notes;  // lines for system-err
};

// Only document and its helpers read the gathered cases, so the order of calls matters just up to
// the final write. The writer is held by reference and must outlive the formatter.
class JunitFormatter final : public Formatter {
public:
    JunitFormatter(const FormatSettings& settings, ReportWriter& out)
        : settings_(settings), out_(out) {}

    // A document that every JUnit reader takes: each listed test a skipped case.
    void list(const std::vector<const TestEntry*>& tests, std::size_t) override {
        for (const TestEntry* entry : tests) {
            Case& c = case_of(*entry);
            c.state = Case::State::listed;
        }
        out_.write(document(std::chrono::duration<double>(0)));
    }

    void run_start(std::size_t, std::optional<std::uint64_t> seed) override { seed_ = seed; }

    // The call is made for its side effect: it adds the case in the running state and so fixes its
    // place in the document.
    void test_start(const TestEntry& entry) override { case_of(entry); }

    void test_long_running(const TestEntry& entry, unsigned seconds) override {
        case_of(entry).notes.push_back(long_running_sentence(entry, seconds));
    }

    // The tries come with the test's result.
    void test_retrying(const TestResult&) override {}

    void test_result(const TestResult& result) override {
        Case& c = case_of(*result.entry);
        c.state = Case::State::ended;
        // Copies the result, because the document is built long after this call. The result must
        // be set with the ended state, as document and test_case dereference it for such a case.
        c.result = result;
        if (auto note = time_note(result)) c.notes.push_back(std::move(*note));
    }

    void test_not_run(const TestEntry& entry, NotRunCause cause) override {
        Case& c = case_of(entry);
        c.state = Case::State::not_run;
        c.not_run_cause = cause;
    }

    // Stays running: a test with no result at the end is written as interrupted.
    void test_interrupted(const TestEntry& entry, std::chrono::duration<double> ran) override {
        case_of(entry).ran = ran;
    }

    void run_end(const RunEnd& end) override {
        // The console's closing sections show each failed test's output, and
        // with --show-output each passed test's.
        console_shows_ = end.show_output ? Shown::all : Shown::failed;
        out_.write(document(end.elapsed));
    }

    void run_interrupted(const RunInterrupted& what) override {
        interrupted_by_ = what.by;
        out_.write(document(what.elapsed));
    }

private:
    // Found by a lookup, not a scan: a run of many tests stays linear.
    Case& case_of(const TestEntry& entry) {
        // The key is the entry's address, not its name, so two entries with one name stay two
        // cases. When the entry is known, try_emplace changes nothing and returns its stored
        // position.
        auto [at, added] = index_.try_emplace(&entry, cases_.size());
        if (added) {
            Case c;
            c.entry = &entry;
            cases_.push_back(std::move(c));
        }
        // The reference points into a vector and holds only until the next new case is added, so
        // callers use it at once and do not keep it.
        return cases_[at->second];
    }

    std::string document(std::chrono::duration<double> elapsed) const {
        std::size_t failures = 0, errors = 0, skipped = 0;
        // Each case adds to at most one count. One each of passed, failed, ignored, not run and
        // still running gives tests 5, failures 1, errors 1 and skipped 2.
        for (const Case& c : cases_) {
            if (c.state == Case::State::running) ++errors;
            if (c.state == Case::State::not_run || c.state == Case::State::listed) ++skipped;
            // Only an ended case is sure to have a result, so the lines that read the verdict must
            // stay below this one.
            if (c.state != Case::State::ended) continue;
            if (c.result->verdict == Verdict::failed) ++failures;
            if (c.result->verdict == Verdict::ignored) ++skipped;
        }
        // The name also becomes the classname of every test case, so it must not be empty.
        const std::string name = settings_.suite_name.empty() ? "tests" : settings_.suite_name;
        const std::string counts = attr("tests", cases_.size()) + attr("failures", failures) +
                                   attr("errors", errors);
        std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        doc += "<testsuites" + attr("name", name) + counts + attr("time", xml_seconds(elapsed)) +
               ">\n";
        doc += "  <testsuite" + attr("name", name) + counts + attr("skipped", skipped) +
               attr("time", xml_seconds(elapsed)) +
               attr("timestamp", junit_timestamp(settings_.started_at)) +
               attr("hostname", settings_.host_name) + ">\n";
        // Gathered first, so that the properties element is left out when the run has nothing to
        // tell.
        std::string properties;
        if (seed_) properties += property("shuffle_seed", std::to_string(*seed_));
        if (settings_.retries != 0) properties += property("retries", std::to_string(settings_.retries));
        if (settings_.repeat != 1) properties += property("repeat", std::to_string(settings_.repeat));
        if (interrupted_by_) properties += property("interrupted_by", *interrupted_by_);
        if (!properties.empty()) doc += "    <properties>\n" + properties + "    </properties>\n";
        for (const Case& c : cases_) doc += test_case(c, name);
        doc += "  </testsuite>\n</testsuites>\n";
        return doc;
    }

    static std::string property(std::string_view name, std::string_view value) {
        return "      <property" + attr("name", name) + attr("value", value) + "/>\n";
    }

    std::string test_case(const Case& c, const std::string& class_name) const {
        const TestResult* r = c.result ? &*c.result : nullptr;
        // A test without a measured duration takes the time it ran before an interrupt, which is
        // zero unless test_interrupted set it.
        const auto time = r && r->duration ? *r->duration : c.ran;
        std::string body;
        switch (c.state) {
            case Case::State::running:
                body += "      <error" +
                        attr("message", interrupted_by_
                                            ? "interrupted by " + *interrupted_by_ + " before it ended"
                                            : "the run ended before this test did") +
                        attr("type", "interrupted") + "/>\n";
                break;
            case Case::State::listed:
                body += "      <skipped" + attr("message", "listed, not run") + "/>\n";
                break;
            case Case::State::not_run:
                body += "      <skipped" +
                        attr("message", "not run: " + std::string(not_run_reason(c.not_run_cause))) +
                        "/>\n";
                break;
            case Case::State::ended: {
                // As Surefire writes reruns: a test that failed every try
                // holds its first failure and one rerunFailure per retry; a
                // flaky one a flakyFailure per failed try.
                const bool flaky = is_flaky(*r);
                // If all of three tries fail, failed_tries holds the first two and the result is
                // the third: try 1 becomes the failure, tries 2 and 3 the rerunFailure elements.
                // If the third passes, the test is flaky and both earlier tries become
                // flakyFailure elements.
                const bool reruns = !flaky && !r->failed_tries.empty();
                // The system-out below also comes from this try, so the failure and the output
                // next to it belong together.
                const TestResult& first = reruns ? r->failed_tries.front() : *r;
                if (first.failure) body += failure("failure", *first.failure);
                if (reruns) {
                    for (std::size_t i = 1; i < r->failed_tries.size(); ++i)
                        body += rerun("rerunFailure", r->failed_tries[i]);
                    body += rerun("rerunFailure", *r);
                }
                if (flaky)
                    for (const TestResult& tried : r->failed_tries) body += rerun("flakyFailure", tried);
                if (r->verdict == Verdict::ignored) {
                    const std::string_view reason = r->entry->ignore_reason;
                    body += "      <skipped" + attr("message", reason.empty() ? "ignored" : reason) +
                            "/>\n";
                }
                if (!first.output.empty())
                    body += "      <system-out>" + body_text(first.output, first.verdict == Verdict::failed) +
                            "</system-out>\n";
                break;
            }
        }
        if (!c.notes.empty()) {
            std::string notes;
            for (const auto& note : c.notes) notes += note + "\n";
            body += "      <system-err>" + xml_escape(notes, XmlContext::text) + "</system-err>\n";
        }
        std::string text = "    <testcase" + attr("classname", class_name) +
                           attr("name", c.entry->name) + attr("time", xml_seconds(time));
        // A test that passed with no output, failed tries or notes has no body and is written as
        // an empty element.
        if (body.empty()) return text + "/>\n";
        return text + ">\n" + body + "    </testcase>\n";
    }

    // A body of the document: escaped, and cut to its bound.
    std::string body_text(std::string_view text, bool failed) const {
        // Cuts before escaping, so that the cut cannot split a reference such as &amp;. The
        // escaped text may therefore be longer than the limit.
        return xml_escape(bounded_text(text, junit_body_limit, whole_at(failed)), XmlContext::text);
    }

    // <failure>, whose body is the failure report.
    std::string failure(std::string_view element, const TestFailure& f) const {
        return "      <" + std::string(element) + message_and_type(f) + ">" + body_text(f.report, true) + "</" +
               std::string(element) + ">\n";
    }

    static std::string message_and_type(const TestFailure& f) {
        // Uses the failure's summary, or the first line of its message when there is none, and
        // cuts either to the limit for the attribute.
        return attr("message", bounded_line(f.summary.empty() ? first_line(f.message) : f.summary,
                                            junit_message_limit)) +
               attr("type", failure_type(f.kind));
    }

    // One failed try besides the test's result, in Surefire's form: the
    // failure report as its stackTrace, and what the try printed.
    std::string rerun(std::string_view element, const TestResult& tried) const {
        // The failure is dereferenced without a check, so only tries that carry one may be passed
        // in.
        std::string text = "      <" + std::string(element) + message_and_type(*tried.failure) + ">\n" +
                           "        <stackTrace>" + body_text(tried.failure->report, true) + "</stackTrace>\n";
        if (!tried.output.empty())
            text += "        <system-out>" + body_text(tried.output, true) + "</system-out>\n";
        return text + "      </" + std::string(element) + ">\n";
    }

    // Where a cut text of a test is whole: the console report beside this
    // file, when its closing sections show that test's output (an
    // interrupted run has none).
    std::string_view whole_at(bool failed) const {
        const bool shown = console_shows_ == Shown::all || (console_shows_ == Shown::failed && failed);
        return shown ? std::string_view(settings_.whole_text_at) : std::string_view();
    }

    enum class Shown { none, failed, all };
    Shown console_shows_ = Shown::none;
    FormatSettings settings_;
    ReportWriter& out_;
    std::optional<std::uint64_t> seed_;
    std::optional<std::string> interrupted_by_;
    std::vector<Case> cases_;
    std::unordered_map<const TestEntry*, std::size_t> index_;  // position in cases_
};

}  // namespace

std::unique_ptr<Formatter> make_junit_formatter(const FormatSettings& settings, ReportWriter& out) {
    return std::make_unique<JunitFormatter>(settings, out);
}

}  // namespace harness
