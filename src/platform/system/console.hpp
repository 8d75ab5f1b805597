#pragma once
// This process's console: whether a stream is one, getting it ready for the
// report, and writing to it.

#include <string_view>

#include "platform/base/error.hpp"

namespace platform {

enum class Stream { out, err };
// Whether the stream is a console (terminal).
bool is_console(Stream stream);
// Whether standard input is a console (terminal), where a person answers.
bool stdin_is_console();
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
