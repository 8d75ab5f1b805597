#include "whole_run.hpp"

#include <atomic>
#include <filesystem>

#include "golden/suite_variables.hpp"
#include "support/approval.hpp"

namespace harness_test::whole_run {

namespace s = samples;

RunOutput run(FakeHost& host, std::vector<std::string> args, const std::vector<TestEntry>& registry,
              harness::RunConfig config) {
    std::atomic<bool> hint_given{false};
    if (config.hint_given == nullptr) config.hint_given = &hint_given;
    // The suite's own variables, as the suite hands them over, for its usage text.
    config.suite_variables = golden::suite_variables;
    args.insert(args.begin(), "/opt/pkg/golden_drel");
    s::host = &host;
    RunOutput result;
    result.status = harness::run_tests(args, registry, host, config);
    s::host = nullptr;
    result.out = host.out();
    result.err = host.err();
    result.log = host.log();
    result.log_path = host.logfile_path();
    return result;
}

RunOutput run(std::vector<std::string> args, const std::vector<TestEntry>& registry,
              std::map<std::string, std::string> env) {
    FakeHost host;
    host.environment = std::move(env);
    return run(host, std::move(args), registry);
}

int status_only::run(FakeHost& host, std::vector<std::string> args,
                     const std::vector<TestEntry>& registry) {
    return whole_run::run(host, std::move(args), registry).status;
}

// Each stream gets one more line end, so that output without a last one still
// ends before the next header.
std::string transcript(const RunOutput& r) {
    std::vector<test_support::Section> sections{{"stdout", r.out + "\n"}, {"stderr", r.err + "\n"}};
    if (!r.log_path.empty()) sections.push_back({"log " + r.log_path, r.log});
    return test_support::normalise(
        test_support::transcript(r.status, sections),
        {test_support::visible_escapes(), test_support::path_as(s::source_file(), "harness_samples.cpp")});
}

void expect_baseline(const std::string& name, const std::string& actual) {
    test_support::expect_approved(std::filesystem::path(BASELINE_FOLDER) / (name + ".txt"), actual);
}

}  // namespace harness_test::whole_run
