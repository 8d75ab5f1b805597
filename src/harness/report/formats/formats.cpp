/*
 * Hands the settings and the writer to the factory of the format the settings name, and gives the
 * caller ownership of the formatter it returns.
 */
#include "harness/report/formats/formats.hpp"

#include "harness/report/formats/json.hpp"
#include "harness/report/formats/junit.hpp"
#include "harness/report/formats/pretty.hpp"
#include "harness/report/formats/terse.hpp"

namespace harness {

std::unique_ptr<Formatter> make_formatter(const FormatSettings& settings, ReportWriter& out) {
    switch (settings.format) {
        // Leaves the switch for the return below it, which also serves a value outside the
        // enumerators, so a formatter is built on every path.
        case ReportFormat::pretty: break;
        case ReportFormat::terse: return make_terse_formatter(settings, out);
        case ReportFormat::json: return make_json_formatter(settings, out);
        case ReportFormat::junit: return make_junit_formatter(settings, out);
    }
    return make_pretty_formatter(settings, out);
}

}  // namespace harness
