#include <signal.h>
#include <unistd.h>

#include "platform/base/posix_fd.hpp"
#include "platform/system/console.hpp"

namespace platform {

bool is_console(Stream stream) { return ::isatty(stream == Stream::out ? 1 : 2) == 1; }

bool stdin_is_console() { return ::isatty(0) == 1; }

void init_console() {
    // A reader that went away becomes EPIPE, an error value, not a death.
    ::signal(SIGPIPE, SIG_IGN);
}

void restore_console() {
    // init_console changes nothing of the terminal.
}

Status write_stream(Stream stream, std::string_view bytes) {
    return posix::write_all(stream == Stream::out ? 1 : 2, bytes);
}

void set_binary_stdio() {
    // POSIX streams never translate line ends.
}

}  // namespace platform
