#pragma once
// Strict base-10 integer parsing: at most one leading sign, then one or more
// ASCII digits and nothing else; no white space is skipped.

#include <concepts>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "error.hpp"

namespace platform {

// Why a text is not an integer of the type asked for.
enum class ParseIntError { empty, invalid_digit, too_large, too_small };

// The error value for a reason: its message ("cannot parse integer from empty
// string" and its kin) is the form shown to a user.
Error parse_int_error(ParseIntError reason);
// The reason of an error that parse_int gave; nothing for any other error.
std::optional<ParseIntError> parse_int_reason(const Error& error);
// Names which of the four reasons it was, for a diagnosis; any other error
// gets its own diagnostic form.
std::string parse_int_diagnostic(const Error& error);

template <std::integral Int>
Result<Int> parse_int(std::string_view text) {
    if (text.empty()) return parse_int_error(ParseIntError::empty);
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
        if (text.empty()) return parse_int_error(ParseIntError::invalid_digit);
    }
    if (negative && !std::numeric_limits<Int>::is_signed) return parse_int_error(ParseIntError::invalid_digit);
    Int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return parse_int_error(ParseIntError::invalid_digit);
        const Int digit = static_cast<Int>(c - '0');
        // Leaving the range is seen at the digit that leaves it, before any
        // later character.
        if (negative) {
            if (value < (std::numeric_limits<Int>::min() + digit) / 10)
                return parse_int_error(ParseIntError::too_small);
            value = static_cast<Int>(value * 10 - digit);
        } else {
            if (value > (std::numeric_limits<Int>::max() - digit) / 10)
                return parse_int_error(ParseIntError::too_large);
            value = static_cast<Int>(value * 10 + digit);
        }
    }
    return value;
}

}  // namespace platform
