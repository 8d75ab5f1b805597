#pragma once
// The running test's context, reached through a thread_local pointer: where
// its output goes, and what its failure report needs.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "harness/base/host.hpp"
#include "harness/run/test_timeout.hpp"
#include "platform/process/owner.hpp"

namespace harness {

// What a layer above the runner keeps of the running test, told how it ended;
// dropped with the test's context.
class TestListener {
public:
    virtual ~TestListener() = default;
    // The test failed with this report; the text returned (whole lines) is
    // added to the end of the report.
    virtual std::string failed(std::string_view report) = 0;
    // Then, in the report with those lines, corrects what a check of the
    // test said there that failed() found untrue (a file said to be kept
    // that could not be).
    virtual void correct(std::string& report) { (void)report; }
};

// Which run of a repeated test and which try of a retried one is running,
// each counted from 1 out of its count; 0 out of 0 when the run repeats or
// retries nothing, so that such a run keeps what it keeps as before.
struct Attempt {
    std::size_t run = 0;
    std::size_t runs = 0;
    std::size_t try_number = 0;
    std::size_t tries = 0;
};

struct TestContext {
    std::string_view name;
    Attempt attempt;
    Host* host = nullptr;
    bool capture = true;
    // Where output goes while capture is off.
    OutStream uncaptured = OutStream::out;
    bool want_backtrace = false;
    // Set by the first failure report; later reports leave out the hint.
    std::atomic<bool>* hint_given = nullptr;
    std::optional<TestTimeout> timeout;
    std::string captured;
    std::unique_ptr<TestListener> listener;
    // Every process that the test's runs start; made for its first run.
    std::unique_ptr<platform::ProcessOwner> processes;
    // How many of them were still alive, and ended, when it let go of them.
    std::size_t processes_ended = 0;
};

// The test running on this thread; nothing outside a test.
TestContext* current_test();

// The owner of the running test's processes, for its runs; none outside a test.
platform::ProcessOwner* current_test_processes();
// Ends every process that the running test's runs left running, as before
// its sandbox home goes; they are counted in the note at the test's end.
void end_test_processes();
// Ends them for `context`; a failure to is noted on standard error.
void end_test_processes(TestContext& context);
// One line about the test on standard error, apart from its output:
// "note: test NAME TEXT".
void write_test_note(TestContext& context, std::string_view text);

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

// Writes through the test's output: its buffer while capture is on, else the console.
void write_test_output(TestContext& context, std::string_view text);
// Test output that is not captured, written whole to the console stream.
void write_uncaptured(Host& host, OutStream stream, std::string_view text);

}  // namespace harness
