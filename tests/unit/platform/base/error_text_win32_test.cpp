// Windows error texts come without the system's insert placeholders.

#include <gtest/gtest.h>

#include <regex>

#include "platform/base/error.hpp"
#include "platform/base/windows.hpp"
#include "platform/fs/files.hpp"
#include "platform/fs/temp_dir.hpp"
#include "platform/process/process.hpp"

namespace {

// The pattern wants a digit from 1 to 9 right after the percent sign, so "%1" is found while
// "100%" or "%0" is not.
bool has_placeholder(const std::string& text) { return std::regex_search(text, std::regex("%[1-9]")); }

TEST(Win32ErrorText, InsertsGiveWayToAWord) {
    // Texts that hold "%1" in the system's message table.
    for (DWORD code : {ERROR_BAD_EXE_FORMAT, ERROR_EXE_MACHINE_TYPE_MISMATCH, ERROR_INVALID_EXE_SIGNATURE}) {
        // The code is passed in directly, so no system call has to fail first to get each text.
        const platform::Error error = platform::os_error(code);
        EXPECT_FALSE(has_placeholder(error.message())) << code << ": " << error.message();
        EXPECT_FALSE(error.message().empty()) << code;
    }
    const std::string bad_exe = platform::os_error(ERROR_BAD_EXE_FORMAT).message();
    // The word put in for "%1" may open the sentence, so the capitalised form is accepted only at
    // the start of the text.
    EXPECT_TRUE(bad_exe.find("the file") != std::string::npos || bad_exe.starts_with("The file")) << bad_exe;
}

TEST(Win32ErrorText, AFileThatIsNoProgramIsReportedWithoutPlaceholders) {
    auto dir = platform::TempDir::create();
    ASSERT_TRUE(dir.ok()) << dir.error().diagnostic();
    const std::filesystem::path fake = dir.value().path() / "fake.exe";
    // Plain text has no executable header, so the start itself fails and the result holds an error
    // instead of a finished run.
    ASSERT_TRUE(platform::write_file(fake, "not a program\r\n").ok());
    auto result = platform::run_command(platform::Command(fake));
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(has_placeholder(result.error().display())) << result.error().diagnostic();
    // The error must still carry the path, since the text no longer has a slot for it.
    EXPECT_EQ(result.error().path(), fake);
}

}  // namespace
