#include "parse_int.hpp"

namespace platform {

namespace {

struct Reason {
    ParseIntError reason;
    std::string_view message;  // shown to a user
    std::string_view name;     // in the diagnostic form
};

constexpr Reason reasons[] = {
    {ParseIntError::empty, "cannot parse integer from empty string", "empty text"},
    {ParseIntError::invalid_digit, "invalid digit found in string", "invalid digit"},
    {ParseIntError::too_large, "number too large to fit in target type", "too large"},
    {ParseIntError::too_small, "number too small to fit in target type", "too small"},
};

// The kind every parse error has; among errors of that kind without an OS
// code, the message tells the reason.
constexpr ErrorKind parse_kind = ErrorKind::invalid_data;

const Reason* reason_of(const Error& error) {
    if (error.kind != parse_kind || error.os_code) return nullptr;
    for (const Reason& r : reasons)
        if (r.message == error.message) return &r;
    return nullptr;
}

}  // namespace

Error parse_int_error(ParseIntError reason) {
    for (const Reason& r : reasons)
        if (r.reason == reason) return custom_error(parse_kind, std::string(r.message));
    return custom_error(parse_kind, "invalid integer");
}

std::optional<ParseIntError> parse_int_reason(const Error& error) {
    const Reason* r = reason_of(error);
    if (r == nullptr) return std::nullopt;
    return r->reason;
}

std::string parse_int_diagnostic(const Error& error) {
    const Reason* r = reason_of(error);
    if (r == nullptr) return error.diagnostic();
    return "ParseIntError { kind: " + std::string(r->name) + " }";
}

}  // namespace platform
