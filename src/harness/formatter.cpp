#include "formatter.hpp"

#include <cstdio>

#include "formats/json.hpp"
#include "formats/junit.hpp"
#include "formats/pretty.hpp"
#include "formats/terse.hpp"

namespace harness {

std::unique_ptr<Formatter> make_formatter(const FormatSettings& settings, ReportWriter& out) {
    switch (settings.format) {
        case ReportFormat::pretty: break;
        case ReportFormat::terse: return make_terse_formatter(settings, out);
        case ReportFormat::json: return make_json_formatter(out);
        case ReportFormat::junit: return make_junit_formatter(out);
    }
    return make_pretty_formatter(settings, out);
}

std::string fixed_decimal(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string format_seconds(std::chrono::duration<double> elapsed) {
    return fixed_decimal(elapsed.count(), 2) + "s";
}

}  // namespace harness
