#pragma once
// Process-wide facts and console I/O for the runner.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace platform {

// Processors available to this process; 0 when that cannot be determined.
unsigned available_parallelism();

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

// A readable call trace of the calling thread, one frame a line.
std::string capture_backtrace();

enum class Stream { out, err };
// Whether the stream is a console (terminal).
bool is_console(Stream stream);
// Prepares the console: UTF-8 output, colour escapes understood, and a
// closed reader made an error value instead of a signal. What it changes of
// the console is put back by restore_console(), which also runs at exit.
void init_console();
// Puts back the console's output code page and modes as init_console found
// them. Safe to call more than once and from any thread, such as an interrupt
// handler's, before the process ends.
void restore_console();
// Writes all of `bytes` (UTF-8) to the stream.
Status write_stream(Stream stream, std::string_view bytes);
// Makes the C runtime's standard input, output and error pass bytes as they
// are, for programs that read and write them through <cstdio> or <iostream>:
// on Windows they would otherwise turn "\n" into "\r\n" and back.
void set_binary_stdio();

}  // namespace platform

namespace platform {

// The process's command-line arguments as UTF-8, the program's path first.
// On Windows they are read as UTF-16 from the system, not from argv.
std::vector<std::string> command_line_args(int argc, char** argv);

}  // namespace platform
