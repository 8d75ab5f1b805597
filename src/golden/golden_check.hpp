#pragma once
// The checks against golden files: compared with the file, or, while golden
// files are updated, recorded for it (test_record.hpp).

#include <cstdint>
#include <source_location>
#include <string_view>

#include "golden_store.hpp"

namespace golden {

// "exit code mismatch for <case>", actual first, expected second.
void expect_exit_code(std::string_view case_name, std::int32_t actual,
                      std::source_location where = std::source_location::current());
// Byte for byte, shown as byte lists, then as text and a line diff; sides
// too long to show whole go whole to the kept files.
void expect_stdout(std::string_view case_name, std::string_view actual,
                   std::source_location where = std::source_location::current());

}  // namespace golden
