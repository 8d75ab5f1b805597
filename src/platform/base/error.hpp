#pragma once
// Errors of the platform layer are values: a kind, the operating system's
// code and message where there is one, and the path concerned where there is one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace platform {

// What went wrong, in the terms a caller acts on; the operating system's own
// code stays beside it where there is one.
enum class ErrorKind {
    // The file, folder, program or variable named is not there (ENOENT,
    // ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ...).
    not_found,
    // The system refuses the operation to this process (EACCES, EPERM,
    // ERROR_ACCESS_DENIED, a file another process holds open on Windows).
    permission_denied,
    // What was to be made is there already (EEXIST, ERROR_ALREADY_EXISTS).
    already_exists,
    // The call was given something it cannot take: an empty or malformed
    // name, a value a setting refuses, a command that cannot be written.
    invalid_input,
    // What was read is not what it should be: text that is not UTF-8, a
    // number that does not parse.
    invalid_data,
    // The other end of a pipe is gone (EPIPE, ERROR_BROKEN_PIPE).
    broken_pipe,
    // The system has no memory to give (ENOMEM).
    out_of_memory,
    // Only "not now": no thread or resource can be had at this moment (EAGAIN).
    would_block,
    // An interrupt stopped the operation: a signal, Ctrl-C, a cancelled call.
    interrupted,
    // A time limit passed: a run stopped, with what it started, when its limit came.
    timed_out,
    // Anything else; the code and the message tell more.
    other,
};

std::string_view kind_name(ErrorKind kind);

// An error as it was made: all of it is given when it is made, and none of
// it changes after.
class Error {
public:
    Error(ErrorKind kind, std::optional<std::int64_t> os_code, std::string message,
          std::optional<std::filesystem::path> path = std::nullopt)
        : kind_(kind), os_code_(os_code), message_(std::move(message)), path_(std::move(path)) {}

    ErrorKind kind() const { return kind_; }
    // errno on POSIX, GetLastError() on Windows
    const std::optional<std::int64_t>& os_code() const { return os_code_; }
    // the system's message, or our own text
    const std::string& message() const { return message_; }
    // the file or folder concerned, where there is one
    const std::optional<std::filesystem::path>& path() const { return path_; }

    // "No such file or directory (os error 2)": the form shown to a user.
    std::string display() const;
    // Every field, for a diagnosis: kind, code, message and path.
    std::string diagnostic() const;

private:
    ErrorKind kind_;
    std::optional<std::int64_t> os_code_;
    std::string message_;
    std::optional<std::filesystem::path> path_;
};

// An error of the operating system from its own code (errno or
// GetLastError()), about `path` when it concerns one.
Error os_error(std::int64_t code, std::optional<std::filesystem::path> path = std::nullopt);
// The same error told in the words of where it was met, in place of the
// system's own message (its kind and code stay the system's).
Error os_error_in_words(std::int64_t code, std::string message,
                        std::optional<std::filesystem::path> path = std::nullopt);
// The calling thread's last operating-system error, about `path` when it
// concerns one. The code is read before anything else; a path that must be
// made first could change it, so read the code and call os_error then.
Error last_os_error();
Error last_os_error(const std::filesystem::path& path);
Error from_error_code(const std::error_code& ec, std::optional<std::filesystem::path> path = std::nullopt);
// The kind of a C library errno value.
ErrorKind kind_from_errno(int code);
// An error that carries only our own text.
Error custom_error(ErrorKind kind, std::string message, std::optional<std::filesystem::path> path = std::nullopt);
// The error a call met, as it concerns `path`: for a call made relative to
// an open folder, which cannot name the whole path it failed on.
Error file_error(std::filesystem::path path, const Error& error);

// The value of an operation that can fail: a T, or the Error that kept it away.
// Dropping one unexamined is a warning: an error would go unseen.
template <class T>
class [[nodiscard]] Result {
public:
    using value_type = T;
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const Error& error() const { return std::get<1>(v_); }

private:
    std::variant<T, Error> v_;
};

struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace platform
