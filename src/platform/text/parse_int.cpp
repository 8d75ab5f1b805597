/*
 * Turns a ParseIntError into text, either an error value for users or a diagnostic string, both
 * looked up in one table.
 */
#include "platform/text/parse_int.hpp"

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

// Rows are matched by their reason field, so their order matters only to the fallback, which takes
// row 1, invalid_digit.
const Reason& reason_of(ParseIntError reason) {
    for (const Reason& r : reasons)
        if (r.reason == reason) return r;
    return reasons[1];  // unreachable: every reason has its row
}

}  // namespace

Error parse_int_error(ParseIntError reason) {
    return custom_error(ErrorKind::invalid_data, std::string(reason_of(reason).message));
}

// For too_large this gives "ParseIntError { kind: too large }".
std::string parse_int_diagnostic(ParseIntError reason) {
    return "ParseIntError { kind: " + std::string(reason_of(reason).name) + " }";
}

}  // namespace platform
