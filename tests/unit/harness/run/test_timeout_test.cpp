// The opt-in timeout of each test: its variable's rule, and the timeout every
// test of a run is given.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "harness/cli/variables.hpp"
#include "harness/run/test_timeout.hpp"
#include "samples.hpp"
#include "whole_run.hpp"

namespace harness {
namespace {

// Checks the rule for GOLDEN_TEST_TIMEOUT first by itself and then through whole runs. The first
// test gives texts to the variable's parser and compares the parsed limit or the error message;
// the others set the variable in a run's environment and read the timeout each recording sample
// saw, or check that a bad value stops the run before a test starts.
TEST(TestTimeout, UnsetOrAPositiveWholeNumberOfSeconds) {
    // Begins with the closing quote, so each row only adds the value in front: "0" gives is set to
    // "0", followed by the rule.
    const std::string bad = "\", but it should be a positive whole number of seconds";
    // The outer optional is the variable, where nullopt means unset. The variant holds the limit
    // of an accepted value, empty for no timeout, or the message of a refused one. An empty text
    // is not the same as unset: it is refused. The largest value accepted is 4294967295, which is
    // 2^32 - 1; one more is refused.
    const std::vector<std::pair<std::optional<std::string>, std::variant<std::optional<std::chrono::seconds>, std::string>>>
        cases = {
            {std::nullopt, std::optional<std::chrono::seconds>()},
            {"1", std::optional(std::chrono::seconds(1))},
            {"3600", std::optional(std::chrono::seconds(3600))},
            {"4294967295", std::optional(std::chrono::seconds(4294967295))},
            {"0", "GOLDEN_TEST_TIMEOUT is set to \"0" + bad},
            {"", "GOLDEN_TEST_TIMEOUT is set to \"" + bad},
            {"-5", "GOLDEN_TEST_TIMEOUT is set to \"-5" + bad},
            {"1.5", "GOLDEN_TEST_TIMEOUT is set to \"1.5" + bad},
            {"10s", "GOLDEN_TEST_TIMEOUT is set to \"10s" + bad},
            {"4294967296", "GOLDEN_TEST_TIMEOUT is set to \"4294967296" + bad},
        };
    for (const auto& [value, expected] : cases) {
        const auto result = test_timeout_var.of(value);
        // The alternative that the row holds decides whether parsing has to succeed.
        if (const auto* limit = std::get_if<std::optional<std::chrono::seconds>>(&expected)) {
            ASSERT_TRUE(result) << value.value_or("<unset>");
            EXPECT_EQ(result.value(), *limit);
        } else {
            ASSERT_FALSE(result) << value.value_or("<unset>");
            EXPECT_EQ(result.error().message(), std::get<std::string>(expected));
        }
    }
}

}  // namespace
}  // namespace harness

namespace harness_test {
namespace {

using namespace whole_run;
namespace s = samples;

TEST(RunnerTestTimeout, EachTestGetsTheTimeoutOfTheVariable) {
    for (const auto& [value, expected] :
         std::vector<std::pair<std::optional<std::string>, std::optional<std::chrono::seconds>>>{
             {std::nullopt, std::nullopt}, {"7", std::chrono::seconds(7)}}) {
        std::map<std::string, std::string> env;
        // An unset variable is left out of the map, because an empty value would be refused.
        if (value) env["GOLDEN_TEST_TIMEOUT"] = *value;
        s::clear_sightings();
        ASSERT_EQ(run({}, recorders, env).status, 0);
        // Makes sure that all three tests ran; the loop below would pass on an empty list without
        // checking anything.
        ASSERT_EQ(s::sightings().size(), 3u);
        for (const auto& sighting : s::sightings()) EXPECT_EQ(sighting.test_timeout, expected) << value.value_or("<unset>");
    }
}

TEST(RunnerTestTimeout, AMalformedValueIsRefusedBeforeAnyTest) {
    // Leftover sightings of an earlier test would spoil the check at the end that no test ran.
    s::clear_sightings();
    const RunOutput r = run({}, recorders, {{"GOLDEN_TEST_TIMEOUT", "soon"}});
    EXPECT_EQ(r.status, 101);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: GOLDEN_TEST_TIMEOUT is set to \"soon\", but it should be a positive whole number of seconds\n");
    EXPECT_TRUE(s::sightings().empty());
}

}  // namespace
}  // namespace harness_test
