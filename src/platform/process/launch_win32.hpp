#pragma once
// Windows: what CreateProcessW is given for one command. The rules live in
// win32_launch.cpp beside the code that applies them: quoting for the command
// line the C runtime parses, cmd.exe's own reading of a batch file's command
// line, the environment block, and the search for a bare program name. Only
// process_win32.cpp includes this.

#include <filesystem>
#include <string>

#include "platform/process/process.hpp"

namespace platform::win32 {

struct Launch {
    std::filesystem::path path;  // the program started: the one found, or cmd.exe for a batch file
    std::wstring line;           // its command line
    std::wstring env_block;      // its environment block, sorted, as CREATE_UNICODE_ENVIRONMENT takes it
};

// An error when the program is not found, or when an argument cannot be
// passed on unchanged.
Result<Launch> launch_of(const Command& command);

}  // namespace platform::win32
