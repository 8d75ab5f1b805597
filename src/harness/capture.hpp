#pragma once
// The running test's context, reached through a thread_local pointer: where
// its output goes, and what its failure report needs.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "host.hpp"
#include "test_entry.hpp"

namespace harness {

struct TestContext {
    std::string_view name;
    Host* host = nullptr;
    bool capture = true;
    bool want_backtrace = false;
    // Set by the first failure report; later reports leave out the hint.
    std::atomic<bool>* hint_given = nullptr;
    std::string captured;
};

// The test running on this thread; nothing outside a test.
TestContext* current_test();

// Makes `context` the current test of this thread for the scope's lifetime.
class TestScope {
public:
    explicit TestScope(TestContext& context);
    ~TestScope();
    TestScope(const TestScope&) = delete;
    TestScope& operator=(const TestScope&) = delete;

private:
    TestContext* previous_;
};

// Serialises whole writes to the console between test output and the report.
std::mutex& console_mutex();

// The process-wide flag of the call-trace hint.
std::atomic<bool>& process_hint_flag();

// Writes through the test's output: its buffer while capture is on, else the console.
void write_test_output(TestContext& context, std::string_view text);

struct FailurePosition {
    std::string file;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

// The lines of one failure report; `position` is absent for a failure that
// did not come from a check (an unexpected exception).
std::string failure_report(std::string_view test_name, std::uint64_t thread_id,
                           const std::optional<FailurePosition>& position,
                           std::string_view message, std::string_view backtrace, bool with_hint);

enum class Verdict { passed, failed, ignored };

struct TestOutcome {
    Verdict verdict = Verdict::passed;
    std::string captured;
};

struct TestRunSettings {
    bool capture = true;
    bool want_backtrace = false;
    std::atomic<bool>* hint_given = nullptr;
};

// Runs the test's function on the calling thread and judges it.
TestOutcome run_test_function(const TestEntry& entry, Host& host, const TestRunSettings& settings);

}  // namespace harness
