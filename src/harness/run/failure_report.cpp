#include "harness/run/failure_report.hpp"

#include "harness/cli/variables.hpp"

namespace harness {

std::string failure_report(std::string_view test_name, std::uint64_t thread_id,
                           const std::optional<FailurePosition>& position,
                           std::string_view message, std::string_view backtrace, bool with_hint) {
    std::string report = "\ntest thread " + std::string(test_name) + " (" +
                         std::to_string(thread_id) + ") ";
    if (position) {
        report += "failed a check at " + position->file + ":" + std::to_string(position->line) +
                  ":" + std::to_string(position->column) + ":\n";
    } else {
        report += "stopped on an uncaught exception:\n";
    }
    report += message;
    if (report.back() != '\n') report += '\n';
    if (!backtrace.empty()) {
        report += "call trace:\n";
        report += backtrace;
        if (report.back() != '\n') report += '\n';
    }
    if (with_hint) {
        report += "hint: set ";
        report += backtrace_var.name;
        report += "=1 to add a call trace to failure reports\n";
    }
    return report;
}

TestFailure judged_failure(FailureKind kind, std::string message) {
    TestFailure failure{kind, std::move(message), {}, {}};
    failure.report = "\n" + failure.message + "\n";
    return failure;
}

}  // namespace harness
