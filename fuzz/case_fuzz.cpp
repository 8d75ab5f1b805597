// Case files and redactions on any input. The input's first byte picks the
// part; the rest is a case file's text, or golden text and a run's output
// split at the first NUL. The oracles: a case either has an error on one of
// its lines or steps whose paths stay in the home and whose golden files are
// single names; what an update writes always matches the output it was
// written from (unless that holds a pattern of its own), and golden text
// that matched comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "golden/case_file.hpp"
#include "golden/redaction.hpp"

namespace {

std::size_t lines_in(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) n += c == '\n';
    return n + 1;
}

void check_case(std::string_view text) {
    for (const golden::CaseSystem system : {golden::CaseSystem::on_linux, golden::CaseSystem::on_windows}) {
        const golden::CaseFile file = golden::parse_case(text, "fuzz", system);
        if (file.error) {
            if (file.error->line > lines_in(text) || file.error->message.empty() || !file.steps.empty()) std::abort();
            continue;
        }
        for (const golden::CaseStep& s : file.steps) {
            if (s.golden.find_first_of("/\\") != std::string::npos || s.golden.ends_with(".case")) std::abort();
            if (s.path.starts_with('/') || s.path == ".." || s.path.starts_with("../") ||
                s.path.find("/../") != std::string::npos || s.path.ends_with("/.."))
                std::abort();
        }
    }
}

void check_redaction(std::string_view golden, std::string_view actual) {
    const golden::Redactions redactions = {
        {"[HOME]", "/t/h"}, {"[VUSK_HOME]", "/t/h/.v"}, {"[TMP]", "/t"}, {"[ROOT]", "C:\\r"}, {"[DREL]", "C:\\r\\d"}};
    const std::string written = golden::updated_golden(golden, actual, redactions);
    // An output that holds a wildcard or a placeholder of its own cannot be
    // told from the pattern (the format has no escape): it only must not crash.
    const bool plain = actual.find('[') == std::string_view::npos && actual.find("...") == std::string_view::npos;
    if (!plain) return;
    if (!golden::redacted_match(written, actual, redactions)) std::abort();
    if (golden::redacted_match(golden, actual, redactions) && written != golden) std::abort();
    if (!golden::redacted_match(golden::redact(actual, redactions), actual, redactions)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        check_case(rest);
    } else {
        const std::size_t nul = rest.find('\0');
        if (nul == std::string_view::npos) return 0;
        check_redaction(rest.substr(0, nul), rest.substr(nul + 1));
    }
    return 0;
}
