// The shared test support: environment scopes, approved-text comparison and
// the text helpers the other tests build on.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/env.hpp"
#include "platform/fs.hpp"
#include "support/approval.hpp"
#include "support/env_scope.hpp"
#include "support/scratch.hpp"
#include "support/text.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;

constexpr const char* name = "GOLDEN_TEST_SCOPED_ENV";

TEST(ScopedEnv, SetsForTheScopeThenPutsBackWhatWasThere) {
    using Native = std::optional<platform::NativeString>;
    const Native befores[] = {std::nullopt, platform::native_from_utf8("old"), platform::native_from_utf8(""),
                              test_support::not_unicode("old", "")};
    const std::optional<std::string_view> values[] = {std::nullopt, "new", ""};
    for (const Native& before : befores) {
        ASSERT_TRUE(platform::set_env_native(name, before).ok());
        for (const auto& value : values) {
            {
                const ScopedEnv scope(name, value);
                EXPECT_EQ(platform::env_text(name), value);
            }
            EXPECT_EQ(platform::env_native(name), before) << value.value_or("(absent)");
        }
        {
            const auto scope = ScopedEnv::native(name, test_support::not_unicode("x", "y"));
            EXPECT_EQ(platform::env_native(name), test_support::not_unicode("x", "y"));
        }
        EXPECT_EQ(platform::env_native(name), before);
    }
    ASSERT_TRUE(platform::set_env(name, std::nullopt).ok());
}

TEST(ScopedEnv, ANameTheSystemRefusesFailsAtOnce) {
    EXPECT_THROW(ScopedEnv("BAD=NAME", "x"), std::runtime_error);
}

class Approval : public testing::Test {
protected:
    // Whatever the run's own setting, these tests choose the mode themselves.
    ScopedEnv mode_{"GOLDEN_UPDATE_BASELINES", std::nullopt};
    platform::TempDir dir_ = test_support::scratch_dir();
    fs::path file_ = dir_.path() / "case.txt";
};

TEST_F(Approval, TheSameTextPassesAndAnyDifferenceFails) {
    ASSERT_TRUE(platform::write_file(file_, "status: 0\n--- stdout ---\nok\n").ok());
    test_support::expect_approved(file_, "status: 0\n--- stdout ---\nok\n");
    EXPECT_NONFATAL_FAILURE(test_support::expect_approved(file_, "status: 0\n--- stdout ---\nok"),
                            "GOLDEN_UPDATE_BASELINES=1 rewrites it");
    EXPECT_EQ(platform::read_file(file_).value(), "status: 0\n--- stdout ---\nok\n");
}

TEST_F(Approval, AMissingFileFailsAndShowsTheRun) {
    EXPECT_NONFATAL_FAILURE(test_support::expect_approved(file_, "what the run gave"), "what the run gave");
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(Approval, OnlyTheValueOneRewritesTheFile) {
    ASSERT_TRUE(platform::write_file(file_, "old").ok());
    for (const char* value : {"0", "", "yes", "true"}) {
        const ScopedEnv mode("GOLDEN_UPDATE_BASELINES", value);
        EXPECT_NONFATAL_FAILURE(test_support::expect_approved(file_, "new"), "approved text");
        EXPECT_EQ(platform::read_file(file_).value(), "old") << value;
    }
    const ScopedEnv mode("GOLDEN_UPDATE_BASELINES", "1");
    test_support::expect_approved(file_, "new");
    EXPECT_EQ(platform::read_file(file_).value(), "new");
    test_support::expect_approved(dir_.path() / "made.txt", "made");
    EXPECT_EQ(platform::read_file(dir_.path() / "made.txt").value(), "made");
}

TEST(Normalisers, TakeOutWhatChangesFromRunToRun) {
    const std::string report =
        "test thread golden_setup (81234) failed a check at /src/tests/golden_drel.cpp:12:5:\n"
        "test thread golden_deliver (7) failed a check at /src/tests/golden_drel.cpp:40:5:\n"
        "test result: FAILED. 7 passed; 2 failed; finished in 12.07s\n";
    namespace ts = test_support;
    EXPECT_EQ(ts::normalise(report, {ts::thread_ids(), ts::elapsed_time(),
                                     ts::path_as("/src/tests/golden_drel.cpp", "<golden_drel.cpp>")}),
              "test thread golden_setup (<tid>) failed a check at <golden_drel.cpp>:12:5:\n"
              "test thread golden_deliver (<tid>) failed a check at <golden_drel.cpp>:40:5:\n"
              "test result: FAILED. 7 passed; 2 failed; finished in <time>s\n");
    EXPECT_EQ(ts::normalise("\x1b[31mFAILED\x1b[0m", {ts::visible_escapes()}), "<ESC>[31mFAILED<ESC>[0m");
    EXPECT_EQ(ts::normalise(report, {}), report);
}

TEST(ReplaceAll, EveryOccurrenceOnceAndNeverWhatItBroughtIn) {
    const struct {
        std::string text, from, to, expected;
    } cases[] = {
        {"a-b-c", "-", "+", "a+b+c"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"/p/p", "/p", "/p/p", "/p/p/p/p"},
        {"abc", "", "x", "abc"},
        {"abab", "ab", "", ""},
        {"none here", "x", "y", "none here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test_support::replace_all(c.text, c.from, c.to), c.expected) << c.text << " " << c.from;
}

TEST(Identifier, KeepsAsciiLettersDigitsAndUnderscoresOnly) {
    const struct {
        std::string text, expected;
    } cases[] = {
        {"exit code differs", "exit_code_differs"},
        {"golden file not UTF-8", "golden_file_not_UTF_8"},
        {"Usage: but not foobar", "Usage__but_not_foobar"},
        {"caf\xC3\xA9", "caf__"},
        {"already_fine_09", "already_fine_09"},
    };
    for (const auto& c : cases) EXPECT_EQ(test_support::identifier(c.text), c.expected);
}

}  // namespace
