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
        case ReportFormat::junit: return make_junit_formatter(settings, out);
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

std::string long_running_sentence(const TestEntry& entry, unsigned seconds) {
    return "test " + std::string(entry.name) + " has been running for over " +
           std::to_string(seconds) + " seconds";
}

std::optional<std::string> time_note(const TestResult& result) {
    if (!result.time_limit || !result.duration) return std::nullopt;
    if (result.failure && result.failure->kind == FailureKind::time_limit) return std::nullopt;
    return time_limit_sentence(*result.entry, *result.duration, *result.time_limit);
}

std::string_view first_line(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

}  // namespace harness
