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

void write_list(ReportFormat format, const std::vector<const TestEntry*>& tests, ReportWriter& out) {
    std::string text;
    if (format == ReportFormat::json) {
        for (const TestEntry* entry : tests)
            text += R"({"type":"test","event":"discovered","name":)" + json_string(entry->name) +
                    "}\n";
        out.write(text);
        return;
    }
    for (const TestEntry* entry : tests) text += std::string(entry->name) + ": test\n";
    if (format != ReportFormat::terse) {
        if (!tests.empty()) text += "\n";
        text += plural(tests.size(), "test") + ", " + plural(0, "benchmark") + "\n";
    }
    out.write(text);
}

}  // namespace harness
