// The JUnit report: the document driven event by event, for what a whole run
// cannot show deterministically, and the escaping and timestamp it is made
// with. Whole JUnit runs are among the runner's baselines.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness/report/formats/formats.hpp"
#include "harness/report/formats/junit.hpp"
#include "harness/report/formatter.hpp"
#include "harness/report/report_writer.hpp"
#include "samples.hpp"
#include "support/fake_host.hpp"
#include "whole_run.hpp"

namespace harness_test {
namespace {

using harness::TestEntry;
using whole_run::entry;
namespace s = samples;

// Drives the JUnit formatter by hand and keeps what it writes in the fake host. The order of the
// members matters: writer is built on host, and the constructor then makes the formatter on
// writer, so host has to be declared first.
struct JunitDocument {
    FakeHost host;
    harness::ReportWriter writer{host};
    std::unique_ptr<harness::Formatter> formatter;

    // Names the place where cut texts can be read in full. Left empty, the notes in the report
    // name no such place.
    explicit JunitDocument(std::string whole_text_at = {}) {
        harness::FormatSettings settings;
        settings.format = harness::ReportFormat::junit;
        // Fixed suite and host names, so the tests can compare the whole document as literal text.
        settings.suite_name = "suite";
        settings.host_name = "box";
        settings.whole_text_at = std::move(whole_text_at);
        formatter = harness::make_formatter(settings, writer);
    }
    // Ends the run after two seconds without --show-output and returns the document. The lists of
    // finished tests are empty, so the totals in the expected documents come from the events sent
    // before. An interrupted run must not use this, because run_interrupted ends its document.
    std::string end() {
        const std::vector<harness::FinishedTest> none;
        formatter->run_end(harness::RunEnd{{}, none, none, std::chrono::seconds(2), false});
        return host.out();
    }
};

// The result points at the entry it is given, so the entry must outlive it; a temporary must not
// be passed. The output is empty, and a test that needs some sets it afterwards.
harness::TestResult passed(const TestEntry& e, double seconds) {
    return {&e, harness::Verdict::passed, "", std::chrono::duration<double>(seconds),
            std::nullopt, std::nullopt, 0, {}};
}

TEST(JunitReport, ALongRunningTestSaysSoInItsSystemErr) {
    const TestEntry slow_one = entry("slow_one", s::passes), quick = entry("quick", s::passes);
    JunitDocument doc;
    doc.formatter->run_start(2, std::nullopt);
    doc.formatter->test_start(slow_one);
    doc.formatter->test_start(quick);
    doc.formatter->test_result(passed(quick, 0.25));
    // The notice arrives while the test is still running and after another test has ended, yet it
    // has to appear inside the element of slow_one.
    doc.formatter->test_long_running(slow_one, 60);
    doc.formatter->test_result(passed(slow_one, 61.5));
    // slow_one stands first although quick ended first, so the cases keep the order in which they
    // started. The total of 2.000 is the time handed to run_end, not the sum of the two tests, and
    // times have three decimals: 61.5 becomes "61.500".
    EXPECT_EQ(doc.end(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuites name=\"suite\" tests=\"2\" failures=\"0\" errors=\"0\" time=\"2.000\">\n"
              "  <testsuite name=\"suite\" tests=\"2\" failures=\"0\" errors=\"0\" skipped=\"0\" "
              "time=\"2.000\" timestamp=\"1970-01-01T00:00:00+00:00\" hostname=\"box\">\n"
              "    <testcase classname=\"suite\" name=\"slow_one\" time=\"61.500\">\n"
              "      <system-err>test slow_one has been running for over 60 seconds\n</system-err>\n"
              "    </testcase>\n"
              "    <testcase classname=\"suite\" name=\"quick\" time=\"0.250\"/>\n"
              "  </testsuite>\n"
              "</testsuites>\n");
}

TEST(JunitReport, AnInterruptedRunMarksTheTestsItCutShortAndThoseItKeptFromStarting) {
    const TestEntry done = entry("done", s::passes), running = entry("running", s::passes),
                    never = entry("never", s::passes);
    JunitDocument doc;
    doc.formatter->run_start(3, std::nullopt);
    doc.formatter->test_start(done);
    doc.formatter->test_start(running);
    doc.formatter->test_result(passed(done, 0.5));
    // This event does not name the signal, but the expected error text does. The name comes only
    // with run_interrupted, so the element cannot be completed before that. The 1250 ms appear as
    // "1.250".
    doc.formatter->test_interrupted(running, std::chrono::milliseconds(1250));
    // This test was never started, so it has no test_start event. It is counted as skipped with a
    // time of zero, while the one cut short is counted as an error.
    doc.formatter->test_not_run(never, harness::NotRunCause::interrupted);
    // Takes the place of run_end and completes the document, which is why the host's output is
    // read directly below.
    doc.formatter->run_interrupted({"SIGINT", {}, std::chrono::seconds(2)});
    EXPECT_EQ(doc.host.out(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuites name=\"suite\" tests=\"3\" failures=\"0\" errors=\"1\" time=\"2.000\">\n"
              "  <testsuite name=\"suite\" tests=\"3\" failures=\"0\" errors=\"1\" skipped=\"1\" "
              "time=\"2.000\" timestamp=\"1970-01-01T00:00:00+00:00\" hostname=\"box\">\n"
              "    <properties>\n"
              "      <property name=\"interrupted_by\" value=\"SIGINT\"/>\n"
              "    </properties>\n"
              "    <testcase classname=\"suite\" name=\"done\" time=\"0.500\"/>\n"
              "    <testcase classname=\"suite\" name=\"running\" time=\"1.250\">\n"
              "      <error message=\"interrupted by SIGINT before it ended\" type=\"interrupted\"/>\n"
              "    </testcase>\n"
              "    <testcase classname=\"suite\" name=\"never\" time=\"0.000\">\n"
              "      <skipped message=\"not run: an interrupt stopped the run before this test "
              "started\"/>\n"
              "    </testcase>\n"
              "  </testsuite>\n"
              "</testsuites>\n");
}

// libxml2's readers refuse a text node over 10,000,000 bytes at their
// default limits: each body is cut, keeping its end (where a failure report
// says where its files are), and the message stays one line.
TEST(JunitReport, ToolOutputOverTenMegabytesKeepsEveryTextWithinItsLimit) {
    const TestEntry loud = entry("loud", s::passes);
    const std::string huge(12'000'000, 'x');
    // All three long texts are over the limit: the output here, and the failure's message and
    // report set below. Each has to be cut on its own.
    harness::TestResult result{&loud, harness::Verdict::failed, huge, std::chrono::duration<double>(1.0),
                               std::nullopt, std::nullopt, 0, {}};
    result.failure = harness::TestFailure{};
    result.failure->message = huge + "\nsecond line";
    result.failure->report = huge + "\nfiles of this test kept in /kept/loud\n";
    JunitDocument doc;
    doc.formatter->run_start(1, std::nullopt);
    doc.formatter->test_start(loud);
    doc.formatter->test_result(result);
    const std::string xml = doc.end();
    const auto message = xml.find("message=\"");
    ASSERT_NE(message, std::string::npos);
    // The opening text message=" is nine characters long, so the search for the closing quote
    // starts right behind it. The expected value has no trace of "second line": the message is cut
    // within its first line and closed with " ...".
    EXPECT_EQ(xml.substr(message, xml.find('"', message + 9) + 1 - message),
              "message=\"" + std::string(harness::junit_message_limit, 'x') + " ...\"");
    // The names are left open at the end because an element may carry attributes. The leading "<"
    // keeps the search from stopping at the failures attribute of the suites.
    for (const char* element : {"<failure", "<system-out>"}) {
        const auto start = xml.find(element);
        ASSERT_NE(start, std::string::npos) << element;
        const auto body = xml.find('>', start) + 1;
        const auto end = xml.find("</", body);
        // The note about the cut is added to the text that was kept, so the body may be a little
        // longer than the limit; the 200 bytes leave room for that.
        EXPECT_LT(end - body, harness::junit_body_limit + 200) << element;
        const std::string text = xml.substr(body, end - body);
        EXPECT_NE(text.find(" bytes left out]\n"), std::string::npos) << element;
        EXPECT_EQ(text.find("console report"), std::string::npos) << "this run wrote none";
    }
    // The last line of the report must follow the note directly and end the element, so the place
    // of the kept files survives the cut.
    EXPECT_NE(xml.find("bytes left out]\nfiles of this test kept in /kept/loud\n</failure>"), std::string::npos);
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // Searches again one character further on, so overlapping matches would count too: "aa" is
    // found twice in "aaa". The phrases counted below cannot overlap themselves.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Beside a console report, a cut says the whole text is there only where
// the console shows it: a failed test's output in its closing sections, a
// passed test's only with --show-output, and nothing after an interrupt.
TEST(JunitReport, ACutNamesTheConsoleOnlyWhereItShowsTheText) {
    const TestEntry failing = entry("failing", s::passes), passing = entry("passing", s::passes);
    // Just over the limit, so each body made from it is cut without building a very large
    // document.
    const std::string huge(harness::junit_body_limit + 100, 'x');
    struct Case {
        const char* label;
        std::optional<bool> show_output;  // nothing: an interrupt ended the run
        std::size_t named;                // of the three cut texts
    };
    // The three cut texts are the failed test's output, its failure report and the passed test's
    // output. At an ordinary end the first two are named as readable on the console, --show-output
    // adds the third, and an interrupt leaves none.
    const Case cases[] = {
        {"a run's end", false, 2}, {"with --show-output", true, 3}, {"an interrupted run", std::nullopt, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        JunitDocument doc("the console report");
        doc.formatter->run_start(2, std::nullopt);
        doc.formatter->test_start(failing);
        doc.formatter->test_start(passing);
        harness::TestResult failed{&failing, harness::Verdict::failed, huge, std::chrono::duration<double>(1.0),
                                   std::nullopt, std::nullopt, 0, {}};
        // The message is the single letter "m", so it is not cut and adds no note to the counts;
        // only the report is too long.
        failed.failure = harness::TestFailure{harness::FailureKind::check, "m", huge, {}};
        doc.formatter->test_result(failed);
        harness::TestResult passed_loudly = passed(passing, 1.0);
        passed_loudly.output = huge;
        doc.formatter->test_result(passed_loudly);
        std::string xml;
        // Whether output is shown is told to the formatter only by the last event, long after the
        // results were sent. The wording of each note therefore depends on how the run ends.
        if (c.show_output) {
            const std::vector<harness::FinishedTest> none;
            doc.formatter->run_end(harness::RunEnd{{}, none, none, std::chrono::seconds(2), *c.show_output});
        } else {
            doc.formatter->run_interrupted({"SIGINT", {}, std::chrono::seconds(2)});
        }
        xml = doc.host.out();
        EXPECT_EQ(count(xml, " bytes left out; the whole text is in the console report]\n"), c.named);
        // The cuts that name no place make up the rest of the three. The two phrases cannot match
        // the same note, because "out" is followed by "]" in one and by ";" in the other.
        EXPECT_EQ(count(xml, " bytes left out]\n"), 3 - c.named);
    }
}

TEST(JunitReport, TextIsFilteredByCodePointToWhatXmlAllows) {
    using harness::XmlContext;
    // U+FFFD, the replacement character, in UTF-8.
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string text;       // as element content
        std::string attribute;  // as an attribute value
    };
    // Line feeds and tabs stay as they are in content but become references in attributes, where
    // an XML reader would turn them into blanks. A carriage return is a reference in both, since
    // readers normalise line ends. Invalid bytes are replaced one by one: the three bytes of a
    // surrogate give three replacements, and in "\xC3(" only the first byte is replaced. The row
    // with a NUL states its length of 11, as the string would otherwise end there.
    const std::vector<Case> cases = {
        {"plain", "plain", "plain"},
        {"<a & 'b'> \"c\"", "&lt;a &amp; &apos;b&apos;&gt; &quot;c&quot;",
         "&lt;a &amp; &apos;b&apos;&gt; &quot;c&quot;"},
        {"line\nfeed\ttab", "line\nfeed\ttab", "line&#10;feed&#9;tab"},
        {"cr\r\n", "cr&#13;\n", "cr&#13;&#10;"},
        {std::string("nul\0soh\x01us\x1f", 11), "nul" + fffd + "soh" + fffd + "us" + fffd,
         "nul" + fffd + "soh" + fffd + "us" + fffd},
        {"del\x7f c1\xC2\x85", "del\x7f c1\xC2\x85", "del\x7f c1\xC2\x85"},
        {"\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd, fffd + fffd},          // U+FFFE, U+FFFF
        {"\xEF\xBF\xBD\xEE\x80\x80", "\xEF\xBF\xBD\xEE\x80\x80", "\xEF\xBF\xBD\xEE\x80\x80"},
        {"\xED\xA0\x80", fffd + fffd + fffd, fffd + fffd + fffd},          // a surrogate's bytes
        {"bad\xC3(", "bad" + fffd + "(", "bad" + fffd + "("},
        {"\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
         "\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},  // astral characters stay
    };
    for (const auto& c : cases) {
        EXPECT_EQ(harness::xml_escape(c.in, XmlContext::text), c.text) << c.in;
        EXPECT_EQ(harness::xml_escape(c.in, XmlContext::attribute), c.attribute) << c.in;
    }
}

// Parts of a second are dropped, not rounded: 999 ms past 23:59:58 still gives 23:59:58. The same
// row falls on a leap day, and the last one is the final second of a year.
TEST(JunitReport, TimestampIsUtcToTheSecondWithItsOffset) {
    using namespace std::chrono;
    struct Case {
        system_clock::time_point time;
        const char* expected;
    };
    for (const Case& c :
         {Case{system_clock::time_point{}, "1970-01-01T00:00:00+00:00"},
          Case{system_clock::time_point{seconds(1709251198) + milliseconds(999)},
               "2024-02-29T23:59:58+00:00"},
          Case{system_clock::time_point{seconds(4102444799)}, "2099-12-31T23:59:59+00:00"}})
        EXPECT_EQ(harness::junit_timestamp(c.time), c.expected);
}

}  // namespace
}  // namespace harness_test
