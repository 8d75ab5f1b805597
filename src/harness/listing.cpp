#include "listing.hpp"

#include <string>

#include "formats/json.hpp"

namespace harness {
namespace {

std::string plural(std::size_t count, std::string_view word) {
    std::string text = std::to_string(count) + " " + std::string(word);
    if (count != 1) text += "s";
    return text;
}

}  // namespace

void write_list(ReportFormat format, const std::vector<const TestEntry*>& tests,
                std::size_t filtered_out, ReportWriter& out) {
    if (format == ReportFormat::json) {
        write_json_list(tests, filtered_out, out);
        return;
    }
    std::string text;
    for (const TestEntry* entry : tests) text += std::string(entry->name) + ": test\n";
    if (format != ReportFormat::terse) {
        if (!tests.empty()) text += "\n";
        text += plural(tests.size(), "test") + ", " + plural(0, "benchmark") + "\n";
    }
    out.write(text);
}

}  // namespace harness
