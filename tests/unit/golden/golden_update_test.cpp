#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "golden/golden_update.hpp"
#include "golden/tool_path.hpp"
#include "platform/fs/files.hpp"
#include "support/env_scope.hpp"
#include "support/scratch.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::content;
using test_support::ScopedEnv;

std::set<std::string> entries_of(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

TEST(GoldenWrite, RewritesOnlyWhatChanges) {
    const struct {
        const char* label;
        std::optional<std::string> old;  // none: no file yet
        golden::GoldenWrite write;
        bool written;
    } cases[] = {
        {"new file", std::nullopt, {"x.stdout", "a\n", false}, true},
        {"same bytes", "a\n", {"x.stdout", "a\n", false}, false},
        {"other bytes", "a\n", {"x.stdout", "a\r\n", false}, true},
        {"empty output over a listing", "a\n", {"x.stdout", "", false}, true},
        {"exit code, same bytes", "0\n", {"x.exitcode", "0\n", true}, false},
        {"exit code, same value written otherwise", " +00\r\n", {"x.exitcode", "0\n", true}, false},
        {"exit code, other value", "0\n", {"x.exitcode", "-1\n", true}, true},
        {"exit code over a malformed file", "zero\n", {"x.exitcode", "0\n", true}, true},
        {"standard output is compared as bytes", "0\n", {"x.stdout", "00\n", false}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const platform::TempDir dir = test_support::scratch_dir();
        const fs::path path = dir.path() / c.write.file;
        if (c.old) {
            ASSERT_TRUE(platform::write_file(path, *c.old).ok());
        }
        const auto written = golden::write_golden_file(path, c.write);
        ASSERT_TRUE(written.ok()) << written.error().diagnostic();
        EXPECT_EQ(written.value(), c.written);
        EXPECT_EQ(content(path), c.written ? c.write.content : *c.old);
        // The new bytes came through a file that is gone.
        EXPECT_EQ(entries_of(dir.path()), std::set<std::string>{c.write.file});
    }
}

TEST(GoldenWrite, FolderThatIsMissingIsNotMade) {
    const platform::TempDir dir = test_support::scratch_dir();
    const auto written = golden::write_golden_file(dir.path() / "gone" / "x.stdout", {"x.stdout", "a", false});
    ASSERT_FALSE(written.ok());
    EXPECT_FALSE(platform::path_exists(dir.path() / "gone"));
}

TEST(GoldenWrite, ExitCodeTextIsWhatTheStoreReads) {
    EXPECT_EQ(golden::exit_code_text(0), "0\n");
    EXPECT_EQ(golden::exit_code_text(-2147483647 - 1), "-2147483648\n");
}

TEST(GoldenUpdate, ModeAndRefusalFollowTheVariables) {
    using golden::UpdateMode;
    const std::string other = "/opt/other/drel";
    const struct {
        const char* label;
        std::optional<std::string> update;
        std::optional<std::string> tool;
        UpdateMode mode;
        bool refused;
    } cases[] = {
        {"unset", std::nullopt, other, UpdateMode::off, false},
        {"zero is off", "0", other, UpdateMode::off, false},
        {"empty is on", "", std::nullopt, UpdateMode::write, false},
        {"on with the default tool", "1", std::nullopt, UpdateMode::write, false},
        {"on with the default tool named", "1", platform::path_to_utf8(golden::default_tool_path()),
         UpdateMode::write, false},
        {"on with another tool", "1", other, UpdateMode::write, true},
        {"on with an empty tool path", "yes", "", UpdateMode::write, true},
        {"check", "check", std::nullopt, UpdateMode::check, false},
        {"check with another tool", "check", other, UpdateMode::check, true},
        {"another word that starts like it", "checks", std::nullopt, UpdateMode::write, false},
        {"in capitals", "CHECK", std::nullopt, UpdateMode::write, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScopedEnv update("GOLDEN_UPDATE", c.update);
        ScopedEnv tool("DREL_BINARY", c.tool);
        EXPECT_EQ(golden::update_mode(), c.mode);
        const platform::Status checked = golden::check_update();
        EXPECT_EQ(!checked, c.refused);
        if (!checked) {
            EXPECT_TRUE(checked.error().message().starts_with("DREL_BINARY is set to \"" + *c.tool + "\", but "));
        }
    }
}

}  // namespace

TEST(GoldenUpdate, UnstableValuesNameWhatEachRunGave) {
    using golden::GoldenWrite;
    const auto code = [](const char* text) { return std::optional<GoldenWrite>({"x.exitcode", text, true}); };
    const auto out = [](std::string text) { return std::optional<GoldenWrite>({"x.stdout", std::move(text), false}); };
    const struct {
        const char* label;
        std::vector<std::optional<GoldenWrite>> runs;
        std::optional<std::string> shown;
    } cases[] = {
        {"the same value", {code("0\n"), code("0\n")}, std::nullopt},
        {"an exit code by value", {code("0\n"), code(" +0")}, std::nullopt},
        {"two codes", {code("0\n"), code("1\n")}, "0, then 1"},
        {"three runs", {code("0\n"), code("0\n"), code("3\n")}, "0, 0, then 3"},
        {"output as text", {out("a\n"), out("b\n")}, "\"a\\n\", then \"b\\n\""},
        {"long output by size", {out(std::string(41, 'a')), out(std::string(41, 'b'))}, "41 bytes, then 41 bytes"},
        {"a run that did not check", {out("a"), std::nullopt}, "\"a\", then (not checked)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(golden::unstable_values(c.runs), c.shown);
    }
}
