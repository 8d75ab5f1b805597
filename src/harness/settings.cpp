#include "settings.hpp"

#include "platform/text/parse_int.hpp"
#include "test_stop.hpp"
#include "variables.hpp"

namespace harness {

bool experimental_allowed(const Surroundings& around) {
    return switch_on(around.env(experimental_var));
}

SelectionCriteria selection_criteria(const Options& options,
                                     const std::optional<std::string>& name_filter) {
    SelectionCriteria criteria{options.filters,     options.skip,     options.exact,
                               options.run_ignored, options.run_tests, options.exclude_should_fail};
    if (name_filter && !name_filter->empty()) criteria.filters.push_back(*name_filter);
    return criteria;
}

platform::Result<Settings> resolve_settings(const Options& options, const Surroundings& around) {
    Settings settings;
    settings.list = options.list;
    settings.selection = selection_criteria(options, around.env(name_filter_var));
    auto shard = resolve_shard(around.env(total_shards_var), around.env(shard_index_var));
    if (!shard) return shard.error();
    settings.shard = shard.value();
    settings.shard_status_file = around.env(shard_status_var);
    settings.shuffle = options.shuffle;
    settings.shuffle_seed = options.shuffle_seed;

    settings.format = options.format;
    settings.capture = capture_enabled(options.no_capture, around.env(nocapture_var));
    settings.colour = colour_enabled(options.color, settings.capture, around.stdout_is_console);
    settings.report_time = options.report_time;
    settings.show_output = options.show_output;
    settings.logfile = options.logfile;
    settings.xml_output_file = around.env(xml_output_var);
    settings.fail_fast = options.fail_fast;
    const bool machine_readable =
        options.format == ReportFormat::json || options.format == ReportFormat::junit;
    settings.uncaptured = machine_readable ? OutStream::err : OutStream::out;
    settings.backtrace = switch_on(around.env(backtrace_var));
    if (settings.list) return settings;

    auto threads =
        resolve_thread_count(options.test_threads, around.env(thread_count_var), around.processors);
    if (!threads) return threads.error();
    settings.thread_count = threads.value();
    auto stop_after = resolve_stop_after(around.env(stop_after_var));
    if (!stop_after) return stop_after.error();
    settings.stop_after = stop_after.value();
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
    if (env_value) {
        auto n = platform::parse_int<std::size_t>(*env_value);
        if (!n || n.value() == 0) return refused_variable(thread_count_var, *env_value);
        return n.value();
    }
    if (available > 0) return static_cast<std::size_t>(available);
    return std::size_t{1};
}

bool capture_enabled(bool no_capture_flag, const std::optional<std::string>& env_value) {
    return !no_capture_flag && !switch_on(env_value);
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
