#pragma once
// Strict base-10 integer parsing: at most one leading sign, then one or more
// ASCII digits and nothing else; no white space is skipped.

#include <concepts>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/base/error.hpp"

namespace platform {

// Why a text is not an integer of the type asked for.
enum class ParseIntError { empty, invalid_digit, too_large, too_small };

// The error value for a reason: its message ("cannot parse integer from empty
// string" and its kin) is the form shown to a user.
Error parse_int_error(ParseIntError reason);
// Names which of the four reasons it was, for a diagnosis.
std::string parse_int_diagnostic(ParseIntError reason);

// The integer a text holds, or the reason it holds none.
template <std::integral Int>
class [[nodiscard]] ParsedInt {
public:
    ParsedInt(Int value) : v_(value) {}
    ParsedInt(ParseIntError reason) : v_(reason) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    Int value() const { return std::get<0>(v_); }
    ParseIntError reason() const { return std::get<1>(v_); }
    // The reason as an error value, for a caller that passes errors on.
    Error error() const { return parse_int_error(reason()); }

private:
    std::variant<Int, ParseIntError> v_;
};

template <std::integral Int>
ParsedInt<Int> parse_int(std::string_view text) {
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
            if (value < (std::numeric_limits<Int>::min() + digit) / 10)
                return ParseIntError::too_small;
            value = static_cast<Int>(value * 10 - digit);
        } else {
            if (value > (std::numeric_limits<Int>::max() - digit) / 10)
                return ParseIntError::too_large;
            value = static_cast<Int>(value * 10 + digit);
        }
    }
    return value;
}

}  // namespace platform
