#include "platform/base/error.hpp"

#include "platform/text/text.hpp"

namespace platform {

std::string_view kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::not_found: return "not found";
        case ErrorKind::permission_denied: return "permission denied";
        case ErrorKind::already_exists: return "already exists";
        case ErrorKind::invalid_input: return "invalid input";
        case ErrorKind::invalid_data: return "invalid data";
        case ErrorKind::broken_pipe: return "broken pipe";
        case ErrorKind::out_of_memory: return "out of memory";
        case ErrorKind::would_block: return "would block";
        case ErrorKind::interrupted: return "interrupted";
        case ErrorKind::timed_out: return "timed out";
        case ErrorKind::other: return "other";
    }
    return "other";
}

namespace {

// Appended piece by piece: GCC 12 at -O2 sees a false overlap in the
// `"\"" + text + "\""` form and warns.
std::string quote_text(std::string_view text) {
    std::string quoted = "\"";
    quoted += json_escape(text);
    quoted += '"';
    return quoted;
}

}  // namespace

std::string Error::display() const {
    if (os_code_) return message_ + " (os error " + std::to_string(*os_code_) + ")";
    return message_;
}

std::string Error::diagnostic() const {
    std::string out = "Error { kind: ";
    out += kind_name(kind_);
    if (os_code_) out += ", code: " + std::to_string(*os_code_);
    out += ", message: " + quote_text(message_);
    if (path_) out += ", path: " + quote_text(path_to_utf8(*path_));
    out += " }";
    return out;
}

Error os_error_in_words(std::int64_t code, std::string message, std::optional<std::filesystem::path> path) {
    const Error system = os_error(code);
    return Error(system.kind(), system.os_code(), std::move(message), std::move(path));
}

Error custom_error(ErrorKind kind, std::string message, std::optional<std::filesystem::path> path) {
    return Error(kind, std::nullopt, std::move(message), std::move(path));
}

Error file_error(std::filesystem::path path, const Error& error) {
    return Error(error.kind(), error.os_code(), error.message(), std::move(path));
}

ErrorKind kind_from_errno(int code) {
    switch (static_cast<std::errc>(code)) {
        case std::errc::no_such_file_or_directory: return ErrorKind::not_found;
        case std::errc::permission_denied:
        case std::errc::operation_not_permitted: return ErrorKind::permission_denied;
        case std::errc::file_exists: return ErrorKind::already_exists;
        case std::errc::invalid_argument: return ErrorKind::invalid_input;
        case std::errc::broken_pipe: return ErrorKind::broken_pipe;
        case std::errc::not_enough_memory: return ErrorKind::out_of_memory;
        case std::errc::resource_unavailable_try_again: return ErrorKind::would_block;
        case std::errc::interrupted: return ErrorKind::interrupted;
        case std::errc::timed_out: return ErrorKind::timed_out;
        default: return ErrorKind::other;
    }
}

Error from_error_code(const std::error_code& ec, std::optional<std::filesystem::path> path) {
    // The system category carries the OS's own code; map it the OS's way.
    if (ec.category() == std::system_category()) return os_error(ec.value(), std::move(path));
    return Error(kind_from_errno(ec.value()), ec.value(), ec.message(), std::move(path));
}

}  // namespace platform
