#include "parse_int.hpp"

namespace platform {

std::string_view parse_int_message(ParseIntError error) {
    switch (error) {
        case ParseIntError::empty: return "cannot parse integer from empty string";
        case ParseIntError::invalid_digit: return "invalid digit found in string";
        case ParseIntError::too_large: return "number too large to fit in target type";
        case ParseIntError::too_small: return "number too small to fit in target type";
    }
    return "invalid integer";
}

std::string parse_int_diagnostic(ParseIntError error) {
    std::string_view kind = "empty text";
    switch (error) {
        case ParseIntError::empty: kind = "empty text"; break;
        case ParseIntError::invalid_digit: kind = "invalid digit"; break;
        case ParseIntError::too_large: kind = "too large"; break;
        case ParseIntError::too_small: kind = "too small"; break;
    }
    return "ParseIntError { kind: " + std::string(kind) + " }";
}

}  // namespace platform
