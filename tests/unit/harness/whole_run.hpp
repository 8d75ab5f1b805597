#pragma once
// Whole runs of the runner over small in-process registries, with a fake
// host: the entries, the registries several tests share, one run, and the
// run as one readable text compared with the approved files in baselines/.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "harness/base/test_entry.hpp"
#include "harness/runner.hpp"
#include "samples.hpp"
#include "support/fake_host.hpp"

namespace harness_test::whole_run {

using harness::TestEntry;

constexpr TestEntry entry(std::string_view name, void (*function)() = samples::passes) {
    TestEntry e;
    e.name = name;
    e.function = function;
    return e;
}

constexpr TestEntry ignored(std::string_view name, std::string_view reason = "") {
    TestEntry e = entry(name, samples::passes);
    e.ignored = true;
    e.ignore_reason = reason;
    return e;
}

inline const std::vector<TestEntry> all_pass{
    entry("alpha", samples::passes), entry("beta", samples::prints_and_passes),
    entry("gamma", samples::passes)};
inline const std::vector<TestEntry> one_failure{
    entry("alpha", samples::passes), entry("beta", samples::prints_and_passes),
    entry("gamma", samples::fails_equal_ints)};
inline const std::vector<TestEntry> two_failures{
    entry("zeta_first", samples::prints_then_fails), entry("eta_second", samples::fails_equal_bytes),
    entry("theta", samples::passes)};
inline const std::vector<TestEntry> recorders{
    entry("rec_one", samples::records), entry("rec_two", samples::records),
    entry("rec_three", samples::records)};
inline const std::vector<TestEntry> five{entry("a_one"), entry("b_other"), entry("a_two"),
                                         entry("c_other"), entry("a_three")};

inline const std::map<std::string, std::string> experimental{{"GOLDEN_EXPERIMENTAL", "1"}};

struct RunOutput {
    int status = -1;
    std::string out, err, log, log_path;
};

// One run on `host` (the samples' host while it lasts), with a call-trace
// hint flag of its own unless `config` names one, so that runs compare byte
// for byte.
RunOutput run(FakeHost& host, std::vector<std::string> args, const std::vector<TestEntry>& registry,
              harness::RunConfig config = {});
// One run on a fresh host with this environment.
RunOutput run(std::vector<std::string> args, const std::vector<TestEntry>& registry,
              std::map<std::string, std::string> env = {});

// For tests that read the host's streams and files themselves.
namespace status_only {
int run(FakeHost& host, std::vector<std::string> args, const std::vector<TestEntry>& registry);
}  // namespace status_only

// One readable text per run: the status, both streams, and the log when there
// is one; escapes made visible and the machine's source path taken out.
std::string transcript(const RunOutput& r);

// Fails the current test unless `actual` is baselines/<name>.txt.
void expect_baseline(const std::string& name, const std::string& actual);

}  // namespace harness_test::whole_run
