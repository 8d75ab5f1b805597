#pragma once
// The errors that end a run early, each made as the line it leaves on
// standard error; the runner writes that line and ends with status 101 (after
// an interrupt, with the interrupt's status).

#include <string_view>

#include "harness/base/host.hpp"
#include "platform/base/error.hpp"

namespace harness::run_error {

// A refused command line or variable: "error: <why>".
platform::Error refused(const platform::Error& why);
// A report that could not be written, on the console or to a file named by
// an option: "error: io error when listing tests: <why>".
platform::Error io_failed(const platform::Error& why);
// A file named by a variable that could not be written: a refusal of that variable.
platform::Error unwritable(const char* variable, std::string_view path, const platform::Error& why);
// "failed to spawn thread to run test: <why>".
platform::Error no_thread(const platform::Error& why);
// "error: cannot watch for interrupts: <why>".
platform::Error no_interrupt_watch(const platform::Error& why);
// Joins both lines, the first one first.
platform::Error both(const platform::Error& first, const platform::Error& second);

// Writes the error's line to standard error.
void tell(Host& host, const platform::Error& error);
// Writes the error's line and gives the status it ends the run with: 101.
int stopped(Host& host, const platform::Error& error);

}  // namespace harness::run_error
