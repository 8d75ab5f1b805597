// The formatter: --list as each report format writes it (the listing is one
// more event of the formatter), and durations as the report writes them.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "harness/report/formats/formats.hpp"
#include "harness/report/formatter.hpp"
#include "support/case_name.hpp"

namespace harness {
namespace {

// Checks the exact text a formatter writes for a listing, and how a duration is rounded for the
// report. Each ListCase row feeds the parameterised Listing test, which makes a formatter for the
// row's format over a ReportWriter, calls list and compares every byte gathered in a Collected
// file. The tee test does the same with two files behind one formatter. Keeping the output in
// memory lets the tests compare whole documents, line ends included.
class Collected final : public LineFile {
public:
    platform::Status write(std::string_view bytes) override {
        text.append(bytes);
        return platform::ok_status();
    }
    std::string text;
};

// No function is set, so these entries are fit for listing but not for running.
TestEntry entry(std::string_view name, bool ignored = false) {
    TestEntry e;
    e.name = name;
    e.ignored = ignored;
    return e;
}

// The rows below hold the addresses of these two until the tests run, so both need static
// lifetime. Only the JSON listing tells them apart, by the ignored flag; pretty and terse write
// "beta: test" like any other.
const TestEntry alpha = entry("alpha"), beta = entry("beta", true);

struct ListCase {
    std::string name;
    ReportFormat format;
    // Pointers to entries owned elsewhere, in the form that list takes them; their order is the
    // order of the lines expected.
    std::vector<const TestEntry*> tests;
    std::string expected;
};

class Listing : public testing::TestWithParam<ListCase> {};

TEST_P(Listing, EachFormatWritesItsOwn) {
    const ListCase& c = GetParam();
    Collected file;
    ReportWriter out(file);
    FormatSettings settings;
    settings.format = c.format;
    // The 3 is the number of tests filtered out. Only the JSON rows expect to see it, as
    // "filtered_out":3; the other formats must leave it out.
    make_formatter(settings, out)->list(c.tests, 3);
    EXPECT_EQ(file.text, c.expected);
}

// A blank line parts the names from the count. The rows below also hold the edge cases: one entry
// gives "1 test" in the singular, and an empty list gives the count alone, without the blank line.
const std::string plain = "alpha: test\nbeta: test\n\n2 tests, 0 benchmarks\n";

INSTANTIATE_TEST_SUITE_P(
    Formats, Listing,
    testing::Values(
        ListCase{"pretty", ReportFormat::pretty, {&alpha, &beta}, plain},
        ListCase{"pretty one", ReportFormat::pretty, {&alpha}, "alpha: test\n\n1 test, 0 benchmarks\n"},
        ListCase{"pretty none", ReportFormat::pretty, {}, "0 tests, 0 benchmarks\n"},
        // Terse: the names alone, for scripts.
        ListCase{"terse", ReportFormat::terse, {&alpha, &beta}, "alpha: test\nbeta: test\n"},
        ListCase{"terse none", ReportFormat::terse, {}, ""},
        // A document every JUnit reader takes: each listed test skipped, not run.
        ListCase{"junit", ReportFormat::junit, {&alpha, &beta},
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<testsuites name=\"tests\" tests=\"2\" failures=\"0\" errors=\"0\" time=\"0.000\">\n"
                 "  <testsuite name=\"tests\" tests=\"2\" failures=\"0\" errors=\"0\" skipped=\"2\" "
                 "time=\"0.000\" timestamp=\"1970-01-01T00:00:00+00:00\" hostname=\"\">\n"
                 "    <testcase classname=\"tests\" name=\"alpha\" time=\"0.000\">\n"
                 "      <skipped message=\"listed, not run\"/>\n"
                 "    </testcase>\n"
                 "    <testcase classname=\"tests\" name=\"beta\" time=\"0.000\">\n"
                 "      <skipped message=\"listed, not run\"/>\n"
                 "    </testcase>\n"
                 "  </testsuite>\n"
                 "</testsuites>\n"},
        ListCase{"junit none", ReportFormat::junit, {},
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<testsuites name=\"tests\" tests=\"0\" failures=\"0\" errors=\"0\" time=\"0.000\">\n"
                 "  <testsuite name=\"tests\" tests=\"0\" failures=\"0\" errors=\"0\" skipped=\"0\" "
                 "time=\"0.000\" timestamp=\"1970-01-01T00:00:00+00:00\" hostname=\"\">\n"
                 "  </testsuite>\n"
                 "</testsuites>\n"},
        ListCase{"json", ReportFormat::json, {&alpha, &beta},
                 "{\"type\":\"suite\",\"event\":\"discovery_started\",\"test_count\":2}\n"
                 "{\"type\":\"test\",\"event\":\"discovered\",\"name\":\"alpha\",\"ignored\":false}\n"
                 "{\"type\":\"test\",\"event\":\"discovered\",\"name\":\"beta\",\"ignored\":true}\n"
                 "{\"type\":\"suite\",\"event\":\"discovery_completed\",\"tests\":2,"
                 "\"benchmarks\":0,\"filtered_out\":3}\n"}),
    test_support::CaseName());

// A tee lists on both of its reports.
TEST(ListingTee, ReachesBothReports) {
    Collected first_file, second_file;
    ReportWriter first(first_file), second(second_file);
    // The first settings keep their defaults, so this also shows that pretty is the format used
    // when none is chosen.
    FormatSettings pretty, terse;
    terse.format = ReportFormat::terse;
    tee_formatter(make_formatter(pretty, first), make_formatter(terse, second))->list({&alpha}, 0);
    EXPECT_EQ(first_file.text, "alpha: test\n\n1 test, 0 benchmarks\n");
    EXPECT_EQ(second_file.text, "alpha: test\n");
}

TEST(FormatSeconds, TwoDecimals) {
    using D = std::chrono::duration<double>;
    EXPECT_EQ(format_seconds(D(0)), "0.00s");
    EXPECT_EQ(format_seconds(D(4.0712)), "4.07s");
    // Rounding carries into the whole seconds: 0.996 becomes 1.00, while 4.0712 above goes down to
    // 4.07. Longer times stay in seconds, with the decimals filled up, so 123.4 gives 123.40s.
    EXPECT_EQ(format_seconds(D(0.996)), "1.00s");
    EXPECT_EQ(format_seconds(D(123.4)), "123.40s");
}

}  // namespace
}  // namespace harness
