#include "harness/report/run_error.hpp"

#include <string>

#include "harness/cli/variables.hpp"

namespace harness::run_error {
namespace {

// The line in place of the cause's message; its kind, system code and path stay.
platform::Error line(const platform::Error& why, std::string text) {
    return platform::Error(why.kind(), why.os_code(), std::move(text), why.path());
}

}  // namespace

platform::Error refused(const platform::Error& why) { return line(why, "error: " + why.message()); }

platform::Error io_failed(const platform::Error& why) {
    return line(why, "error: io error when listing tests: " + why.display());
}

platform::Error unwritable(const char* variable, std::string_view path, const platform::Error& why) {
    return line(why, "error: " + refused_variable(variable, path, "the file cannot be written: " + why.display()).message());
}

platform::Error no_thread(const platform::Error& why) {
    return line(why, "failed to spawn thread to run test: " + why.message());
}

platform::Error no_interrupt_watch(const platform::Error& why) {
    return line(why, "error: cannot watch for interrupts: " + why.display());
}

platform::Error both(const platform::Error& first, const platform::Error& second) {
    return line(first, first.message() + "\n" + second.message());
}

void tell(Host& host, const platform::Error& error) {
    // Standard error is the last place to tell; a failure there has no outlet.
    (void)host.write(OutStream::err, error.message() + "\n");
}

int stopped(Host& host, const platform::Error& error) {
    tell(host, error);
    return 101;
}

}  // namespace harness::run_error
