// run_command with a batch file: cmd.exe starts it, and each argument either
// reaches it unchanged or is refused with an error that names it. The batch
// file passes its arguments on with %* to win32_child.exe, which prints them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fs/files.hpp"
#include "platform/fs/temp_dir.hpp"
#include "platform/process/process.hpp"
#include "platform/text/text.hpp"
#include "support/scratch.hpp"
#include "support/text.hpp"

namespace {

namespace fs = std::filesystem;
using platform::Command;

const fs::path child = fs::absolute(WIN32_CHILD_PROGRAM);

class BatchFile {
public:
    explicit BatchFile(const char* name, const std::string& body) : path_(dir_.path() / name) {
        const platform::Status written = platform::write_file(path_, "@echo off\r\n" + body + "\r\n");
        if (!written) throw std::runtime_error(written.error().diagnostic());
    }
    const fs::path& path() const { return path_; }

private:
    platform::TempDir dir_ = test_support::scratch_dir();
    fs::path path_;
};

const std::string forward = "\"" + platform::path_to_utf8(child) + "\" args %*";

// What win32_child.exe received, as the C runtime parsed it, or the error.
std::string arrived(const fs::path& batch, const std::vector<std::string>& args) {
    Command command(batch);
    for (const std::string& arg : args) command.arg(arg);
    auto result = platform::run_command(command);
    if (!result) return "error: " + result.error().diagnostic();
    const std::string& out = result.value().stdout_bytes.text();
    std::string shown;
    for (const std::string& arg : test_support::pieces(out.substr(0, out.find('\xFF')), '\0'))
        shown += "[" + arg + "]";
    return shown + (result.value().stderr_bytes.empty() ? "" : " stderr: " + result.value().stderr_bytes.text());
}

std::string bracketed(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& arg : args) out += "[" + arg + "]";
    return out;
}

const std::vector<std::string> passed = {
    "plain", "", "two words", "x&echo:INJECTED", "&echo INJECTED&", "a|b", "<in >out", "(paren)",
    "^caret^", "a,b;c=d", "!OS!", "tab\there", "back\\", "C:\\Program Files\\", "\\\\server\\share\\",
    "a\\b\\\\c", "'single'", "*?", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "-x", "/c"};

const std::vector<std::string> refused = {"%OS%", "100%", "\"&echo INJECTED&\"", "a\"b", "\"",
                                          "line\nbreak", "cr\rhere"};

TEST(Win32Batch, ArgumentsArriveUnchanged) {
    const BatchFile batch("forward.bat", forward);
    // All in one run (cmd.exe is slow to start under Wine): an argument that
    // cmd.exe read as its own would cut or change the list.
    EXPECT_EQ(arrived(batch.path(), passed), bracketed(passed));
}

TEST(Win32Batch, ArgumentsCmdWouldReadAreRefusedByName) {
    const BatchFile batch("forward.cmd", forward);
    for (const std::string& arg : refused) {
        auto result = platform::run_command(Command(batch.path()).arg("fine").arg(arg));
        ASSERT_FALSE(result.ok()) << "ran with " << platform::json_escape(arg);
        EXPECT_EQ(result.error().kind(), platform::ErrorKind::invalid_input);
        EXPECT_NE(result.error().message().find("\"" + platform::json_escape(arg) + "\""), std::string::npos)
            << result.error().message();
        EXPECT_EQ(result.error().path(), batch.path());
    }
}

TEST(Win32Batch, ExtensionsInAnyCaseAndTheBatchFilesExitCode) {
    for (const char* name : {"upper.BAT", "mixed.Cmd"}) {
        const BatchFile batch(name, "exit /b 7");
        auto result = platform::run_command(Command(batch.path()).arg("x&exit /b 3"));
        ASSERT_TRUE(result.ok()) << result.error().diagnostic();
        EXPECT_EQ(result.value().status.code, 7u) << name;
    }
}

}  // namespace
