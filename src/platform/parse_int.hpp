#pragma once
// Strict base-10 integer parsing: at most one leading sign, then one or more
// ASCII digits and nothing else; no white space is skipped.

#include <concepts>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

enum class ParseIntError { empty, invalid_digit, too_large, too_small };

// "cannot parse integer from empty string" and its kin: the form shown to a user.
std::string_view parse_int_message(ParseIntError error);
// Names which of the four errors it was, for a diagnosis.
std::string parse_int_diagnostic(ParseIntError error);

template <std::integral Int>
std::variant<Int, ParseIntError> parse_int(std::string_view text) {
    if (text.empty()) return ParseIntError::empty;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
        if (text.empty()) return ParseIntError::invalid_digit;
    }
    if (negative && !std::numeric_limits<Int>::is_signed) return ParseIntError::invalid_digit;
    Int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return ParseIntError::invalid_digit;
        const Int digit = static_cast<Int>(c - '0');
        // Leaving the range is seen at the digit that leaves it, before any
        // later character.
        if (negative) {
            if (value < (std::numeric_limits<Int>::min() + digit) / 10) return ParseIntError::too_small;
            value = static_cast<Int>(value * 10 - digit);
        } else {
            if (value > (std::numeric_limits<Int>::max() - digit) / 10) return ParseIntError::too_large;
            value = static_cast<Int>(value * 10 + digit);
        }
    }
    return value;
}

}  // namespace platform
