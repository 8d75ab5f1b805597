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

enum class ErrorKind {
    not_found,
    permission_denied,
    already_exists,
    invalid_input,
    invalid_data,
    broken_pipe,
    out_of_memory,
    would_block,
    interrupted,
    timed_out,
    other,
};

std::string_view kind_name(ErrorKind kind);

struct Error {
    ErrorKind kind = ErrorKind::other;
    std::optional<std::int64_t> os_code;   // errno on POSIX, GetLastError() on Windows
    std::string message;                   // the system's message, or our own text
    std::optional<std::filesystem::path> path;

    // "No such file or directory (os error 2)": the form shown to a user.
    std::string display() const;
    // Every field, for a diagnosis: kind, code, message and path.
    std::string diagnostic() const;

    Error with_path(std::filesystem::path p) const;
};

// An error of the operating system from its own code (errno or GetLastError()).
Error os_error(std::int64_t code);
// The same error told in the words of where it was met, in place of the
// system's own message (its kind and code stay the system's).
Error os_error(std::int64_t code, std::string message);
// The calling thread's last operating-system error.
Error last_os_error();
Error from_error_code(const std::error_code& ec);
// The kind of a C library errno value.
ErrorKind kind_from_errno(int code);
// An error that carries only our own text.
Error custom_error(ErrorKind kind, std::string message);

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
