// The built suite against the fake drel when the listing differs from its
// golden file: the report keeps the two byte lists as they were, then shows
// both sides as text and their line diff, in every report format.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "suite_fixture.hpp"
#include "support/case_name.hpp"

namespace {

using namespace suite_fixture;

// The fake's rule for a listing of exactly these bytes.
std::string listing_rule(std::string_view bytes) {
    std::string value;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b > 0x20 && b < 0x7F && b != '\\') {
            value += c;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", b);
            value += escape;
        }
    }
    return "list\tout=" + value + "\n";
}

struct ListingCase {
    const char* name;
    std::string actual;
    std::string golden;
    std::string shown;  // what follows the two byte lists
};

class ListingDiffers : public testing::TestWithParam<ListingCase> {};

TEST_P(ListingDiffers, ReportShowsTheByteListsThenTheTextAndTheDiff) {
    const ListingCase& c = GetParam();
    const SuiteRun run = run_suite({.rules = listing_rule(c.actual),
                                    .golden = {{"list_empty.stdout", c.golden}},
                                    .args = {"--exact", "golden_list_empty"}});
    EXPECT_EQ(run.status, 101) << run.out << run.err;
    EXPECT_NE(run.out.find("test golden_list_empty ... FAILED\n"), std::string::npos) << run.out;
    const std::string report = ":\n  actual: " + byte_list(c.actual) + "\nexpected: " + byte_list(c.golden) +
                               "\n" + c.shown + "\n";
    EXPECT_NE(run.out.find(report), std::string::npos) << "should report:\n" << report << "\nin:\n" << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListingDiffers,
    testing::Values(
        ListingCase{"one changed line", "ID\tSTATUS\nbeta-Q8\n", "ID\tSTATUS\nalpha-Q7\n",
                    "actual as text:\n| ID\\tSTATUS\n| beta-Q8\n"
                    "expected as text:\n| ID\\tSTATUS\n| alpha-Q7\n"
                    "diff (-expected +actual):\n@@ -1,2 +1,2 @@\n ID\\tSTATUS\n-alpha-Q7\n+beta-Q8"},
        ListingCase{"CRLF line end", "no listeners\r\n", "no listeners\n",
                    "actual as text:\n| no listeners\\r\nexpected as text:\n| no listeners\n"
                    "diff (-expected +actual):\n@@ -1,1 +1,1 @@\n-no listeners\n+no listeners\\r"},
        ListingCase{"missing final line feed", "no listeners", "no listeners\n",
                    "actual as text:\n| no listeners\n\\ no line feed at the end\n"
                    "expected as text:\n| no listeners\n"
                    "diff (-expected +actual):\n@@ -1,1 +1,1 @@\n-no listeners\n+no listeners\n"
                    "\\ no line feed at the end"},
        ListingCase{"invalid UTF-8", "caf\xE9\n", "caf\xC3\xA9\n",
                    "actual as text:\n| caf\\xE9\nexpected as text:\n| caf\xC3\xA9\n"
                    "diff (-expected +actual):\n@@ -1,1 +1,1 @@\n-caf\xC3\xA9\n+caf\\xE9"}),
    test_support::CaseName());

// Markup, quotes and a carriage return, each of which a format must escape.
const std::string hostile_actual = "<a> & \"b\"\r\n";
const std::string hostile_golden = "<a> & 'b'\n";

SuiteRun hostile_listing_in(const char* format) {
    return run_suite({.rules = listing_rule(hostile_actual),
                      .golden = {{"list_empty.stdout", hostile_golden}},
                      .args = {"--format", format, "--exact", "golden_list_empty"},
                      .env = {{"GOLDEN_EXPERIMENTAL", "1"}}});
}

const std::string sentence = "standard output differs from tests/golden/drel/list_empty.stdout from line 1";

// The message is a sentence; the test's output keeps the whole report.
TEST(ListingDiffersInReports, JsonMessageIsASentenceAndTheOutputCarriesTheTextAndTheDiff) {
    const SuiteRun run = hostile_listing_in("json");
    EXPECT_EQ(run.status, 101) << run.out << run.err;
    EXPECT_NE(run.out.find(R"("message":")" + sentence + R"(")"), std::string::npos) << run.out;
    const std::string report =
        R"(\n  actual: )" + byte_list(hostile_actual) + R"(\nexpected: )" + byte_list(hostile_golden) +
        R"(\nactual as text:\n| <a> & \"b\"\\r\nexpected as text:\n| <a> & 'b'\n)"
        R"(diff (-expected +actual):\n@@ -1,1 +1,1 @@\n-<a> & 'b'\n+<a> & \"b\"\\r\n)"
        R"(golden file: tests/golden/drel/list_empty.stdout\n)";
    EXPECT_NE(run.out.find(report), std::string::npos) << report << "\nin:\n" << run.out;
}

TEST(ListingDiffersInReports, JUnitMessageIsASentenceAndTheBodyCarriesTheTextAndTheDiff) {
    const SuiteRun run = hostile_listing_in("junit");
    EXPECT_EQ(run.status, 101) << run.out << run.err;
    EXPECT_NE(run.out.find(R"(<failure message=")" + sentence + R"(" type="assertion">)"), std::string::npos)
        << run.out;
    const std::string body =
        ":\n  actual: " + byte_list(hostile_actual) + "\nexpected: " + byte_list(hostile_golden) +
        "\nactual as text:\n| &lt;a&gt; &amp; &quot;b&quot;\\r\nexpected as text:\n| &lt;a&gt; &amp; &apos;b&apos;\n"
        "diff (-expected +actual):\n@@ -1,1 +1,1 @@\n-&lt;a&gt; &amp; &apos;b&apos;\n+&lt;a&gt; &amp; &quot;b&quot;\\r\n";
    EXPECT_NE(run.out.find(body), std::string::npos) << body << "\nin:\n" << run.out;
}

}  // namespace
