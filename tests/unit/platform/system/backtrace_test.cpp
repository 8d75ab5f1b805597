// A call trace's text from addr2line's answer: every frame keeps its own
// place, and what addr2line does not know is left out rather than shown.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/backtrace.hpp"
#include "support/case_name.hpp"

namespace {

using platform::CodePlace;

struct AnswerCase {
    const char* name;
    std::string output;
    // Number of addresses asked about. The answer holds two lines for each, the function and then
    // its file and line, so 4 addresses go with the 8 lines of the first case.
    std::size_t count;
    std::vector<CodePlace> places;  // empty: the answer is not used
};

class Addr2lineAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(Addr2lineAnswer, GivesEachAddressItsPlace) {
    const AnswerCase& c = GetParam();
    const auto places = platform::parse_addr2line(c.output, c.count);
    // Stops the test on a length mismatch, because the loop below indexes c.places by the size of
    // places.
    ASSERT_EQ(places.size(), c.places.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(places[i].function, c.places[i].function) << i;
        EXPECT_EQ(places[i].location, c.places[i].location) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Addr2lineAnswer,
    testing::Values(
        AnswerCase{"known and unknown",
                   "run()\n/src/a.cpp:12\n??\n??:0\nstart()\n??:?\nf\n/src/b.cpp:?\n", 4,
                   {{"run()", "/src/a.cpp:12"}, {"", ""}, {"start()", ""}, {"f", ""}}},
        AnswerCase{"discriminator dropped", "g()\n/src/c.cpp:7 (discriminator 3)\n", 1,
                   {{"g()", "/src/c.cpp:7"}}},
        AnswerCase{"line 0 is unknown", "h()\n/src/d.cpp:0\n", 1, {{"h()", ""}}},
        AnswerCase{"Windows drive kept", "k()\nC:/src/e.cpp:40", 1, {{"k()", "C:/src/e.cpp:40"}}},
        AnswerCase{"a line short", "run()\n/src/a.cpp:12\nstart()\n", 2, {}},
        AnswerCase{"a line over (inlined frames)", "a()\nx.cpp:1\nb()\nx.cpp:2\n", 1, {}}),
    test_support::CaseName());

TEST(BacktraceText, NamedFramesShowTheirPlaceAndOthersTheirAddress) {
    // The third frame has a location but no function, and its raw text is still what gets printed:
    // a location counts only beside a function name.
    const std::vector<platform::TraceFrame> frames = {
        {"golden_drel(+0x10)", {"golden_setup()", "/src/golden_drel.cpp:57"}},
        {"libc.so.6(+0x20)", {"start_thread", ""}},
        {"golden_drel(+0x30)", {"", "/src/x.cpp:3"}},
    };
    EXPECT_EQ(platform::format_backtrace(frames),
              "  0: golden_setup() at /src/golden_drel.cpp:57\n"
              "  1: start_thread\n"
              "  2: golden_drel(+0x30)\n");
}

}  // namespace
