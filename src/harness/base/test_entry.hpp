#pragma once
// One registered test, as the runner sees it.

#include <cstddef>
#include <string_view>

namespace harness {

// Where a test's name stands in its source file (columns from 1; the end
// column is one past the name's last character).
struct SourceSpan {
    std::string_view file;
    unsigned start_line = 0;
    unsigned start_col = 0;
    unsigned end_line = 0;
    unsigned end_col = 0;
};

// Its values index the time budgets of --ensure-time.
enum class TestKind { unit, integration, doc };

struct TestEntry {
    std::string_view name{};
    // Passes by returning, fails by throwing AssertionFailure.
    void (*function)() = nullptr;
    // A test made from data when the suite starts (a file, say): called with
    // `data` in place of `function`, which it then leaves unset.
    void (*function_of)(const void* data) = nullptr;
    const void* data = nullptr;
    bool ignored = false;
    std::string_view ignore_reason{};  // empty: no reason
    bool should_fail = false;
    TestKind kind = TestKind::integration;
    SourceSpan span{};
    // Words that the tooling around the suite groups tests by (CTest labels,
    // for one), separated by blanks; empty: none. The JSON listing names them.
    std::string_view labels{};
    // Which run of a repeated test (GOLDEN_TEST_REPEAT) this copy of the
    // registered entry stands for, from 1; 0 for the registered entry.
    std::size_t run = 0;

    void call() const {
        if (function_of != nullptr) function_of(data);
        else function();
    }
};

}  // namespace harness
