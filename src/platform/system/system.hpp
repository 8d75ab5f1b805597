#pragma once
// Facts of this process and its machine.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.hpp"

namespace platform {

// How many runs of run_command this process can make at once: the
// processors available to it, and on POSIX no more than its limit of open
// descriptors leaves room for; 0 when that cannot be determined.
unsigned available_parallelism();

// The system this program was built for, in lower case: "linux" or "windows".
std::string_view system_name();

// How the system's own text files end a line: "\r\n" on Windows, "\n" elsewhere.
std::string_view text_line_end();

// The OS's numeric id of this process.
std::uint64_t current_process_id();
// The path of this process's own executable.
Result<std::filesystem::path> current_executable();

// The machine's name, as UTF-8; "localhost" when the system gives none.
std::string host_name();

// The OS's numeric id of the calling thread.
std::uint64_t current_thread_id();
// Names the calling thread for debuggers and the OS, where the platform allows.
void set_current_thread_name(std::string_view name);

// Keeps this process out of the reach of the programs it starts, which run as
// the same user. On Windows its process and its threads (also those that
// start later) then refuse every other process of that user all but waiting
// for them and asking after them (no starting a child in its name, no
// copying its handles out, no ending it, no writing its memory, no running
// code in its threads); elsewhere nothing is done here.
Status guard_own_process();

// The process's command-line arguments as UTF-8, the program's path first.
// On Windows they are read as UTF-16 from the system, not from argv.
std::vector<std::string> command_line_args(int argc, char** argv);

}  // namespace platform
