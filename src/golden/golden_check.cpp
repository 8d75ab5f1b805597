#include "golden_check.hpp"

#include <cstdint>
#include <string>

#include "harness/failure.hpp"
#include "suite_variables.hpp"
#include "test_record.hpp"

namespace golden {
namespace {

// The running test's record when it updates golden files.
TestRecord* updating_record() {
    TestRecord* record = current_record();
    return record != nullptr && record->updating() ? record : nullptr;
}

// Where both sides can be read whole when the report shows only their start.
std::string whole_sides(std::string file, std::string_view actual, std::string expected) {
    TestRecord* record = current_record();
    if (record == nullptr || !record->keeps_files())
        return "set " + std::string(artifacts_var.name) + " to a folder to keep both sides whole";
    return record->keep_sides(std::move(file), actual, std::move(expected));
}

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
    std::string expected = read_golden_stdout(case_name, where);
    if (actual == expected) return;
    std::string message = harness::bytes_equality_message({}, actual, expected);
    if (!harness::shown_whole(actual) || !harness::shown_whole(expected))
        message += "\n" + whole_sides(std::string(case_name) + ".stdout", actual, std::move(expected));
    harness::fail(std::move(message), where);
}

}  // namespace golden
