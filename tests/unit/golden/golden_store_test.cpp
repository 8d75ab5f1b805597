#include <gtest/gtest.h>

#include "golden/golden_store.hpp"
#include "golden/package.hpp"
#include "platform/fs/files.hpp"
#include "platform/text/parse_int.hpp"
#include "platform/text/text.hpp"
#include "support/failure_of.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::failure_of;
using platform::ParseIntError;

// Each test writes the files of case names of its own, so tests can run at once.
void write_golden(const std::string& file, std::string_view bytes) {
    ASSERT_TRUE(platform::write_file(golden::golden_dir() / file, bytes).ok());
}

std::string parse_failure(ParseIntError error) {
    return harness::unexpected_error_message(platform::parse_int_diagnostic(error));
}

TEST(GoldenDir, AppendsTheRelativePieceWithItsSlashes) {
    EXPECT_EQ(golden::golden_dir(), golden::package_root() / "tests/golden/drel");
    EXPECT_TRUE(platform::path_to_utf8(golden::golden_dir()).ends_with("tests/golden/drel"));
}

TEST(ReadGoldenExitCode, ParsesTrimmedTextOrFailsWithTheParseError) {
    const struct {
        const char* label;
        std::string bytes;
        std::variant<std::int32_t, ParseIntError> expected;
    } cases[] = {
        {"zero", "0", 0},
        {"line feed", "0\n", 0},
        {"crlf", "0\r\n", 0},
        {"spaces around", "  0  ", 0},
        {"plus", "+7", 7},
        {"leading zeros", "007", 7},
        {"minus zero", "-0", 0},
        {"minus one", "-1\n", -1},
        {"largest", "2147483647", 2147483647},
        {"smallest", "-2147483648", std::int32_t(-2147483647 - 1)},
        {"unicode white space", "\xC2\xA0\xE2\x80\x83" "5\xE3\x80\x80\xE2\x80\xA8", 5},
        {"too large", "2147483648", ParseIntError::too_large},
        {"too small", "-2147483649", ParseIntError::too_small},
        {"empty", "", ParseIntError::empty},
        {"only line ends and spaces", "\r\n  \n", ParseIntError::empty},
        {"inner space", "4 2", ParseIntError::invalid_digit},
        {"underscore", "4_2", ParseIntError::invalid_digit},
        {"two signs", "+-4", ParseIntError::invalid_digit},
        {"hex", "0x10", ParseIntError::invalid_digit},
        {"decimal point", "1.0", ParseIntError::invalid_digit},
        {"byte-order mark", "\xEF\xBB\xBF" "1", ParseIntError::invalid_digit},
        {"arabic-indic digit", "\xD9\xA1", ParseIntError::invalid_digit},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string case_name = "parse_case_" + std::to_string(n++);
        write_golden(case_name + ".exitcode", c.bytes);
        std::int32_t value = 0;
        const auto message = failure_of([&] { value = golden::read_golden_exit_code(case_name); });
        if (const auto* expected = std::get_if<std::int32_t>(&c.expected)) {
            EXPECT_FALSE(message) << c.label << ": " << message.value_or("");
            EXPECT_EQ(value, *expected) << c.label;
        } else {
            EXPECT_EQ(message, parse_failure(std::get<ParseIntError>(c.expected))) << c.label;
        }
    }
}

TEST(ReadGoldenExitCode, UnreadableFilesFailWithThePathAndTheReason) {
    write_golden("utf16_case.exitcode", std::string("\xFF\xFE" "1\0", 4));
    fs::create_directories(golden::golden_dir() / "folder_case.exitcode");
    const fs::path dir = golden::golden_dir();
    const struct {
        const char* case_name;
        std::string expected;
    } cases[] = {
        {"missing_case", "Failed to read " + (dir / "missing_case.exitcode").string() +
                             ": " + platform::os_error(ENOENT).display()},
        {"utf16_case", "Failed to read " + (dir / "utf16_case.exitcode").string() +
                           ": stream did not contain valid UTF-8"},
        // Which error a folder gives is the platform's own; the message carries it.
        {"folder_case", "Failed to read " + (dir / "folder_case.exitcode").string() + ": " +
                            golden::read_golden_bytes(dir / "folder_case.exitcode").error().display()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failure_of([&] { golden::read_golden_exit_code(c.case_name); }), c.expected) << c.case_name;
}

TEST(ReadGoldenStdout, ReturnsTheBytesExactly) {
    const std::string contents[] = {"", "no listeners\n", "a\r\nb\r\n", std::string("\0\xFF", 2)};
    int n = 0;
    for (const auto& bytes : contents) {
        const std::string case_name = "stdout_case_" + std::to_string(n++);
        write_golden(case_name + ".stdout", bytes);
        EXPECT_EQ(golden::read_golden_stdout(case_name), bytes);
    }
    EXPECT_EQ(failure_of([] { golden::read_golden_stdout("missing_stdout_case"); }),
              "Failed to read " + (golden::golden_dir() / "missing_stdout_case.stdout").string() + ": " +
                  platform::os_error(ENOENT).display());
}

}  // namespace
