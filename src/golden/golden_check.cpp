#include "golden_check.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "harness/failure.hpp"
#include "test_record.hpp"

namespace golden {
namespace {

// The running test's record when it updates golden files.
TestRecord* updating_record() {
    TestRecord* record = current_record();
    return record != nullptr && record->updating() ? record : nullptr;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

void expect_exit_code(std::string_view case_name, std::int32_t actual, std::source_location where) {
    if (TestRecord* record = updating_record()) {
        record->add_write({std::string(case_name) + ".exitcode", exit_code_text(actual), true});
        return;
    }
    const std::int32_t expected = read_golden_exit_code(case_name, where);
    harness::assert_eq(actual, expected, "exit code mismatch for " + std::string(case_name), where);
}

void expect_stdout(std::string_view case_name, std::string_view actual, std::source_location where) {
    if (TestRecord* record = updating_record()) {
        record->add_write({std::string(case_name) + ".stdout", std::string(actual), false});
        return;
    }
    const std::string expected = read_golden_stdout(case_name, where);
    harness::assert_eq(bytes_of(actual), bytes_of(expected), {}, where);
}

}  // namespace golden
