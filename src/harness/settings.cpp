#include "harness/settings.hpp"

#include "harness/cli/variables.hpp"

namespace harness {

bool experimental_allowed(const Surroundings& around) {
    return experimental_var.read(around.env);
}

SelectionCriteria selection_criteria(const Options& options,
                                     const std::optional<std::string>& name_filter) {
    SelectionCriteria criteria{options.filters,     options.skip,     options.exact,
                               options.run_ignored, options.run_tests, options.exclude_should_fail};
    if (name_filter && !name_filter->empty()) criteria.filters.push_back(*name_filter);
    return criteria;
}

platform::Result<Settings> resolve_settings(const Options& options, const Surroundings& around) {
    // The suite's own check comes first, as if the suite had made it before
    // handing the run over.
    if (!options.list && around.check_run)
        if (platform::Status checked = around.check_run(); !checked) return checked.error();
    Settings settings;
    settings.list = options.list;
    settings.selection = selection_criteria(options, name_filter_var.read(around.env));
    auto shard = resolve_shard(around.env(total_shards_var.name), around.env(shard_index_var.name));
    if (!shard) return shard.error();
    settings.shard = shard.value();
    settings.shard_status_file = shard_status_var.read(around.env);
    settings.shuffle = options.shuffle;
    settings.shuffle_seed = options.shuffle_seed;

    settings.format = options.format;
    settings.capture = capture_enabled(options.no_capture, around.env(nocapture_var.name));
    settings.colour = colour_enabled(options.color, settings.capture, around.stdout_is_console);
    settings.report_time = options.report_time;
    settings.show_output = options.show_output;
    settings.logfile = options.logfile;
    settings.xml_output_file = xml_output_var.read(around.env);
    settings.fail_fast = options.fail_fast;
    const bool machine_readable =
        options.format == ReportFormat::json || options.format == ReportFormat::junit;
    settings.uncaptured = machine_readable ? OutStream::err : OutStream::out;
    settings.backtrace = backtrace_var.read(around.env);
    if (settings.list) return settings;

    auto threads = resolve_thread_count(options.test_threads, around.env(thread_count_var.name),
                                        around.processors);
    if (!threads) return threads.error();
    settings.thread_count = threads.value();
    auto timeout = test_timeout_var.read(around.env);
    if (!timeout) return timeout.error();
    settings.test_timeout = timeout.value();
    auto retries = retries_var.read(around.env);
    if (!retries) return retries.error();
    settings.retries = retries.value().value_or(0);
    auto flaky = flaky_result_var.read(around.env);
    if (!flaky) return flaky.error();
    settings.flaky_result = flaky.value().value_or(FlakyResult::pass);
    auto repeat = repeat_var.read(around.env);
    if (!repeat) return repeat.error();
    settings.repeat = repeat.value().value_or(1);
    if (options.ensure_time) {
        auto budgets = resolve_time_budgets(around.env);
        if (!budgets) return budgets.error();
        settings.time_budgets = budgets.value();
    }
    return settings;
}

platform::Result<std::size_t> resolve_thread_count(std::optional<std::size_t> from_option,
                                                   const std::optional<std::string>& env_value,
                                                   unsigned available) {
    if (from_option) return *from_option;
    auto from_env = thread_count_var.of(env_value);
    if (!from_env) return from_env.error();
    if (from_env.value()) return *from_env.value();
    if (available > 0) return static_cast<std::size_t>(available);
    return std::size_t{1};
}

bool capture_enabled(bool no_capture_flag, const std::optional<std::string>& env_value) {
    return !no_capture_flag && !nocapture_var.of(env_value);
}

bool colour_enabled(ColorChoice choice, bool capture, bool stdout_is_console) {
    switch (choice) {
        case ColorChoice::always: return true;
        case ColorChoice::never: return false;
        case ColorChoice::auto_detect: break;
    }
    return capture && stdout_is_console;
}

}  // namespace harness
