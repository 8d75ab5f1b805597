// The runner's option parser on any command line: the input is split into
// arguments at NUL bytes; the first byte says whether experimental options
// are enabled. Nothing may crash, a refusal always says why, and with the
// experimental options off none of their settings may change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness/cli/options.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool experimental = (data[0] & 1) != 0;
    std::vector<std::string> args(1);
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == 0) args.emplace_back();
        else args.back().push_back(static_cast<char>(data[i]));
    }
    const auto parsed = harness::parse_options(args, experimental);
    if (!parsed) {
        if (parsed.error().message().empty()) std::abort();
        return 0;
    }
    const harness::Options& o = parsed.value();
    if (!experimental) {
        const harness::Options defaults;
        if (o.fail_fast != defaults.fail_fast || o.shuffle != defaults.shuffle ||
            o.shuffle_seed != defaults.shuffle_seed || o.report_time != defaults.report_time ||
            o.exclude_should_fail != defaults.exclude_should_fail ||
            o.force_run_in_process != defaults.force_run_in_process ||
            o.format == harness::ReportFormat::json || o.format == harness::ReportFormat::junit)
            std::abort();
    }
    // The same command line gives the same settings.
    const auto again = harness::parse_options(args, experimental);
    if (!again || !(again.value() == o)) std::abort();
    return 0;
}
