#include "runner.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/system.hpp"
#include "platform/text.hpp"
#include "formats/junit.hpp"
#include "formatter.hpp"
#include "listing.hpp"
#include "options.hpp"
#include "scheduler.hpp"
#include "selection.hpp"
#include "sharding.hpp"
#include "time_limits.hpp"
#include "test_timeout.hpp"

namespace harness {
namespace {

void write_error(Host& host, std::string_view line) {
    // Standard error is the last place to tell; a failure there has no outlet.
    (void)host.write(OutStream::err, line);
}

int refused(Host& host, const platform::Error& error) {
    write_error(host, "error: " + error.message + "\n");
    return 101;
}

int io_failure(Host& host, const platform::Error& error) {
    write_error(host, "error: io error when listing tests: " + error.display() + "\n");
    return 101;
}

// The status to end with once the report is out: 101 when it could not be written.
int after_report(Host& host, const ReportWriter& out, int status) {
    if (platform::Status written = out.status(); !written) return io_failure(host, written.error());
    return status;
}

// The JUnit document's suite name: the program's file name without its extension.
std::string suite_name_of(std::string_view program) {
    return platform::path_to_utf8(platform::path_from_utf8(program).stem());
}

bool machine_readable(ReportFormat format) {
    return format == ReportFormat::json || format == ReportFormat::junit;
}

platform::Error unwritable(const char* variable, const std::string& path,
                           const platform::Error& error) {
    return platform::custom_error(error.kind, std::string(variable) + " is set to \"" + path +
                                                  "\", but the file cannot be written: " +
                                                  error.display());
}

// The shard the environment asks for; the status file, when one is named, is
// touched to say that sharding is understood.
platform::Result<std::optional<Shard>> shard_from_env(Host& host) {
    auto shard = resolve_shard(host.env(total_shards_var), host.env(shard_index_var));
    if (!shard) return shard;
    if (auto path = host.env(shard_status_var)) {
        if (auto touched = host.create_line_file(*path); !touched)
            return unwritable(shard_status_var, *path, touched.error());
    }
    return shard;
}

// The JUnit report a build system asks for in a file, besides the console's.
struct XmlReport {
    std::unique_ptr<LineFile> file;
    std::unique_ptr<ReportWriter> out;
    std::string path;
};

platform::Result<std::optional<XmlReport>> open_xml_report(Host& host) {
    auto path = host.env(xml_output_var);
    if (!path) return std::optional<XmlReport>();
    auto file = host.create_line_file(*path);
    if (!file) return unwritable(xml_output_var, *path, file.error());
    XmlReport report{std::move(file).value(), nullptr, *path};
    report.out = std::make_unique<ReportWriter>(*report.file);
    return std::optional<XmlReport>(std::move(report));
}

std::unique_ptr<Formatter> with_xml_report(std::unique_ptr<Formatter> console,
                                           const FormatSettings& settings,
                                           std::optional<XmlReport>& xml) {
    if (!xml) return console;
    return tee_formatter(std::move(console), make_junit_formatter(settings, *xml->out));
}

// The status to end with once the file report is out.
int after_xml_report(Host& host, const std::optional<XmlReport>& xml, int status) {
    if (!xml) return status;
    if (platform::Status written = xml->out->status(); !written)
        return refused(host, unwritable(xml_output_var, xml->path, written.error()));
    return status;
}

}  // namespace

int run_tests(const std::vector<std::string>& args, std::span<const TestEntry> registry,
              Host& host, const RunConfig& config) {
    const std::string program = args.empty() ? std::string() : args.front();
    const std::span<const std::string> rest =
        args.empty() ? std::span<const std::string>() : std::span(args).subspan(1);

    auto parsed = parse_options(rest, switch_on(host.env(experimental_var)));
    if (!parsed) return refused(host, parsed.error());
    ReportWriter out(host);
    Options& options = parsed.value();
    if (options.help) {
        out.write(usage_text(program));
        return after_report(host, out, 0);
    }
    if (options.logfile) write_error(host, "warning: `--logfile` is deprecated");

    auto shard = shard_from_env(host);
    if (!shard) return refused(host, shard.error());

    const auto run_started = host.now();
    const auto run_started_wall = host.wall_clock();
    Selection selection = select_tests(options, registry);
    if (shard.value()) keep_shard(selection, *shard.value());
    std::optional<std::uint64_t> seed;
    if (options.shuffle) {
        seed = options.shuffle_seed.value_or(
            static_cast<std::uint64_t>(host.now().time_since_epoch().count()));
        shuffle_tests(selection.tests, *seed);
    }

    if (options.list) {
        std::vector<const TestEntry*> entries;
        for (const auto& t : selection.tests) entries.push_back(t.entry);
        write_list(options.format, entries, selection.filtered_out, out);
        return after_report(host, out, 0);
    }

    auto threads = resolve_thread_count(options.test_threads, host.env(thread_count_var),
                                        host.available_parallelism());
    if (!threads) return refused(host, threads.error());
    auto time_limit = resolve_test_timeout(host.env(timeout_var));
    if (!time_limit) return refused(host, time_limit.error());

    ScheduleSettings schedule;
    schedule.thread_count = threads.value();
    schedule.long_running_after = config.long_running_after;
    schedule.fail_fast = options.fail_fast;
    if (options.ensure_time) {
        auto limits = resolve_time_limits([&](const char* name) { return host.env(name); });
        if (!limits) return refused(host, limits.error());
        schedule.time_limits = limits.value();
    }
    schedule.test.capture = capture_enabled(options.no_capture, host.env(nocapture_var));
    // Standard output carries a machine-readable report and nothing else.
    schedule.test.uncaptured = machine_readable(options.format) ? OutStream::err : OutStream::out;
    schedule.test.want_backtrace = switch_on(host.env(backtrace_var));
    schedule.test.hint_given = config.hint_given;
    schedule.test.time_limit = time_limit.value();

    std::unique_ptr<LineFile> log;
    if (options.logfile) {
        auto opened = host.create_line_file(*options.logfile);
        if (!opened) return io_failure(host, opened.error());
        log = std::move(opened).value();
    }
    auto xml = open_xml_report(host);
    if (!xml) return refused(host, xml.error());

    FormatSettings format;
    format.format = options.format;
    format.parallel = schedule.thread_count > 1;
    format.colour =
        colour_enabled(options.color, schedule.test.capture, host.is_console(OutStream::out));
    format.report_time = options.report_time;
    if (options.format == ReportFormat::junit || xml.value()) {
        format.suite_name = suite_name_of(program);
        format.host_name = host.host_name();
        format.started_at = run_started_wall;
    }
    std::unique_ptr<Formatter> formatter =
        with_xml_report(make_formatter(format, out), format, xml.value());

    formatter->run_start(selection.tests.size(), seed);
    if (out.failed()) return after_report(host, out, 101);
    ScheduleResult result =
        run_schedule(std::move(selection.tests), schedule, host, *formatter, out, log.get());
    const auto run_ended = host.now();

    if (result.spawn_error) {
        write_error(host, "failed to spawn thread to run test: " + result.spawn_error->message + "\n");
        return 101;
    }
    if (result.watch_error) {
        write_error(host, "error: cannot watch for interrupts: " + result.watch_error->display() + "\n");
        return 101;
    }
    result.totals.filtered_out = selection.filtered_out;
    const std::chrono::duration<double> elapsed = run_ended - run_started;
    if (result.interrupted) {
        // The reports still close, so that a CI server reads what did run; the
        // status stays the interrupt's even when writing them failed.
        formatter->run_interrupted({result.interrupted->name, result.totals, elapsed});
        (void)after_xml_report(host, xml.value(), after_report(host, out, 0));
        write_error(host, interrupt_line(*result.interrupted, false));
        return result.interrupted->exit_status;
    }
    if (out.failed()) return after_report(host, out, 101);

    formatter->run_end(
        RunEnd{result.totals, result.successes, result.failures, elapsed, options.show_output});
    return after_xml_report(host, xml.value(),
                            after_report(host, out, result.totals.failed == 0 ? 0 : 101));
}

void test_main(int argc, char** argv, std::span<const TestEntry> registry) {
    platform::init_console();
    const int status = run_tests(platform::command_line_args(argc, argv), registry);
    if (status == 0) return;
    std::fflush(nullptr);
    std::exit(status);
}

}  // namespace harness
