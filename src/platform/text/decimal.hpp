#pragma once
// Numbers as the reports write them: seconds with a fixed number of decimals.

#include <cstdio>
#include <string>

namespace platform {

// `value` with exactly `digits` digits after the point: fixed_decimal(4.0712, 2) is "4.07".
inline std::string fixed_decimal(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

}  // namespace platform
