#include "harness/runner.hpp"

#include <deque>
#include <optional>

#include "harness/base/console_lock.hpp"
#include "harness/cli/options.hpp"
#include "harness/cli/usage.hpp"
#include "harness/report/formats/formats.hpp"
#include "harness/report/formats/junit.hpp"
#include "harness/report/formatter.hpp"
#include "harness/report/run_error.hpp"
#include "harness/run/scheduler.hpp"
#include "harness/select/selection.hpp"
#include "harness/settings.hpp"
#include "platform/text/text.hpp"

namespace harness {
namespace {

using run_error::stopped;

Surroundings surroundings_of(Host& host, const RunConfig& config) {
    return {[&host](const char* name) { return host.env(name); }, host.available_parallelism(),
            host.is_console(OutStream::out), config.check_run};
}

// The JUnit document's suite name: the program's file name without its extension.
std::string suite_name_of(std::string_view program) {
    return platform::path_to_utf8(platform::path_from_utf8(program).stem());
}

// The selected tests in the order they run, and the seed of that order when shuffled.
struct Chosen {
    Selection selection;
    std::optional<std::uint64_t> seed;
};

Chosen choose(const Settings& settings, std::span<const TestEntry> registry, Host& host) {
    Chosen chosen{select_tests(settings.selection, registry), std::nullopt};
    if (settings.shard) keep_shard(chosen.selection, *settings.shard);
    if (settings.shuffle) {
        // Below 2^53, so that readers holding JSON numbers as doubles replay it.
        chosen.seed = settings.shuffle_seed.value_or(
            static_cast<std::uint64_t>(host.now().time_since_epoch().count()) & max_exact_seed);
        shuffle_tests(chosen.selection.tests, *chosen.seed);
    }
    return chosen;
}

// Every report of a run: the console's and, in a run that is not a list, the
// --logfile log and the JUnit file a build system names. The formatter
// writes to them through their writers, so they stay where they are.
struct Reports {
    explicit Reports(Host& host) : console(host) {}
    Reports(const Reports&) = delete;
    Reports& operator=(const Reports&) = delete;

    ReportWriter console;
    std::unique_ptr<LineFile> log_file;
    std::optional<ReportWriter> log;
    std::unique_ptr<ReportFile> xml_file;
    std::optional<ReportWriter> xml;
    std::string xml_path;
    std::unique_ptr<Formatter> formatter;

    // The console or the log could not be written: the run goes no further.
    bool halted() const { return console.failed() || (log && log->failed()); }

    // Closes the reports: the JUnit file is put in place only when its
    // document was written whole (`finished`), so an unfinished run leaves none.
    // Ok, or the line of each report that could not be written.
    [[nodiscard]] platform::Status close(bool finished) {
        std::optional<platform::Error> lines;
        if (platform::Status written = console.status(); !written)
            lines = run_error::io_failed(written.error());
        else if (platform::Status logged = log ? log->status() : platform::ok_status(); !logged)
            lines = run_error::io_failed(logged.error());
        platform::Status filed = xml ? xml->status() : platform::ok_status();
        if (filed && xml && finished) filed = xml_file->commit();
        if (!filed) {
            const auto line = run_error::unwritable(xml_output_var.name, xml_path, filed.error());
            lines = lines ? run_error::both(*lines, line) : line;
        }
        if (lines) return *lines;
        return platform::ok_status();
    }
};

// The status to end with once the reports are closed: 101 when one of them
// could not be written.
int closed(Host& host, Reports& reports, int status, bool finished = true) {
    if (platform::Status written = reports.close(finished); !written) return stopped(host, written.error());
    return status;
}

// The files a run writes besides the console (for a list, only the JUnit
// file a build system names, which then holds the listing), and the
// formatter over all of them.
[[nodiscard]] platform::Status open_reports(Reports& reports, const Settings& settings,
                                            std::string_view program, Host& host,
                                            std::chrono::system_clock::time_point started) {
    FormatSettings format;
    format.format = settings.format;
    format.parallel = settings.thread_count > 1;
    format.colour = settings.colour;
    format.report_time = settings.report_time;
    format.retries = settings.retries;
    format.repeat = settings.repeat;
    format.flaky_fails = settings.flaky_result == FlakyResult::fail;
    if (settings.format == ReportFormat::junit || settings.xml_output_file) {
        format.suite_name = suite_name_of(program);
        format.host_name = host.host_name();
        format.started_at = started;
    }
    if (settings.logfile && !settings.list) {
        auto file = host.create_line_file(*settings.logfile);
        if (!file) return run_error::io_failed(file.error());
        reports.log_file = std::move(file).value();
        reports.log.emplace(*reports.log_file);
    }
    if (settings.xml_output_file) {
        reports.xml_path = *settings.xml_output_file;
        auto file = host.create_report_file(reports.xml_path);
        if (!file) return run_error::unwritable(xml_output_var.name, reports.xml_path, file.error());
        reports.xml_file = std::move(file).value();
        reports.xml.emplace(*reports.xml_file);
    }
    reports.formatter = make_formatter(format, reports.console);
    if (reports.xml) {
        // Beside a console report that holds every failure report whole.
        FormatSettings xml_format = format;
        if (settings.format == ReportFormat::pretty || settings.format == ReportFormat::terse)
            xml_format.whole_text_at = "the console report";
        reports.formatter = tee_formatter(std::move(reports.formatter),
                                          make_junit_formatter(xml_format, *reports.xml));
    }
    return platform::ok_status();
}

ScheduleSettings schedule_settings(const Settings& settings, const RunConfig& config) {
    ScheduleSettings schedule;
    schedule.thread_count = settings.thread_count;
    schedule.long_running_after = config.long_running_after;
    schedule.fail_fast = settings.fail_fast;
    schedule.time_budgets = settings.time_budgets;
    schedule.retries = settings.retries;
    schedule.flaky_fails = settings.flaky_result == FlakyResult::fail;
    schedule.repeat = settings.repeat;
    schedule.test.capture = settings.capture;
    schedule.test.uncaptured = settings.uncaptured;
    schedule.test.want_backtrace = settings.backtrace;
    schedule.test.hint_given = config.hint_given;
    schedule.test.test_timeout = settings.test_timeout;
    return schedule;
}

// Touched to say that sharding is understood, once the settings are accepted.
[[nodiscard]] platform::Status touch_shard_status(const Settings& settings, Host& host) {
    if (!settings.shard_status_file) return platform::ok_status();
    const std::string& path = *settings.shard_status_file;
    if (auto touched = host.create_line_file(path); !touched)
        return run_error::unwritable(shard_status_var.name, path, touched.error());
    return platform::ok_status();
}

// Interrupts are heard from before the run makes anything (files, threads,
// homes) until its reports are closed: one that comes while they are written
// neither cuts a file short nor goes unheard.
class WatchedRun {
public:
    explicit WatchedRun(Host& host) : host_(host) {}
    WatchedRun(const WatchedRun&) = delete;
    WatchedRun& operator=(const WatchedRun&) = delete;
    ~WatchedRun() {
        if (watching_) host_.end_interrupt_watch();
    }

    [[nodiscard]] platform::Status begin() {
        platform::InterruptActions actions;
        actions.first = [this](const platform::Interruption& what) { interrupts_.arrived(what); };
        actions.again = [this](const platform::Interruption& what) {
            interrupts_.ending_at_once();
            // The process ends on this thread, holding the console: no test's
            // note comes after this line.
            console_mutex().lock();
            (void)host_.write(OutStream::err, interrupt_line(what, true));
        };
        if (platform::Status watched = host_.begin_interrupt_watch(std::move(actions)); !watched)
            return run_error::no_interrupt_watch(watched.error());
        watching_ = true;
        return platform::ok_status();
    }
    RunInterrupts& interrupts() { return interrupts_; }

    // An interrupt that came after the tests ended still ends the run with its line and status.
    int ended(int status) {
        interrupts_.wait_if_ending();
        const auto late = interrupts_.first();
        if (!late) return status;
        (void)host_.write(OutStream::err, interrupt_line(*late, false));
        return late->exit_status;
    }

private:
    Host& host_;
    RunInterrupts interrupts_;
    bool watching_ = false;
};

// What an earlier run left at XML_OUTPUT_FILE must not pass for the report of
// a run that writes none (--help, a refused command line): it is taken away,
// and the file, dropped uncommitted, leaves nothing in its place.
[[nodiscard]] platform::Status remove_earlier_report(Host& host, const Surroundings& around) {
    const auto path = xml_output_var.read(around.env);
    if (!path) return platform::ok_status();
    if (auto file = host.create_report_file(*path); !file)
        return run_error::unwritable(xml_output_var.name, *path, file.error());
    return platform::ok_status();
}

// A refused command line or setting ends the run with its line, and the line
// of an earlier report that could not be taken away.
int refused_run(Host& host, const Surroundings& around, const platform::Error& why) {
    platform::Error error = run_error::refused(why);
    if (platform::Status removed = remove_earlier_report(host, around); !removed)
        error = run_error::both(error, removed.error());
    return stopped(host, error);
}

// How a watched run ended; `told`: with the line of the interrupt that stopped it.
struct Ending {
    int status;
    bool told = false;
};

Ending run_watched(const Settings& settings, std::string_view program,
                   std::span<const TestEntry> registry, Host& host, const RunConfig& config,
                   RunInterrupts& interrupts);

}  // namespace

int run_tests(const std::vector<std::string>& args, std::span<const TestEntry> registry,
              Host& host, const RunConfig& config) {
    const std::string program = args.empty() ? std::string() : args.front();
    const std::span<const std::string> rest =
        args.empty() ? std::span<const std::string>() : std::span(args).subspan(1);
    const Surroundings around = surroundings_of(host, config);

    // Parse.
    auto options = parse_options(rest, experimental_allowed(around));
    if (!options) return refused_run(host, around, options.error());
    if (options.value().help) {
        Reports reports(host);
        reports.console.write(usage_text(program, config.suite_variables));
        const int status = closed(host, reports, 0);
        if (platform::Status removed = remove_earlier_report(host, around); !removed)
            return stopped(host, removed.error());
        return status;
    }
    if (options.value().logfile)
        (void)host.write(OutStream::err, "warning: `--logfile` is deprecated");

    // Resolve.
    auto resolved = resolve_settings(options.value(), around);
    if (!resolved) return refused_run(host, around, resolved.error());
    if (config.begin_run) config.begin_run(resolved.value());

    WatchedRun watched(host);
    if (platform::Status begun = watched.begin(); !begun) return stopped(host, begun.error());
    const Ending ending = run_watched(resolved.value(), program, registry, host, config, watched.interrupts());
    return ending.told ? ending.status : watched.ended(ending.status);
}

namespace {

Ending run_watched(const Settings& settings, std::string_view program,
                   std::span<const TestEntry> registry, Host& host, const RunConfig& config,
                   RunInterrupts& interrupts) {
    if (platform::Status touched = touch_shard_status(settings, host); !touched)
        return {stopped(host, touched.error())};

    // Select.
    const auto run_started = host.now();
    const auto run_started_wall = host.wall_clock();
    Chosen chosen = choose(settings, registry, host);
    Reports reports(host);
    if (platform::Status opened = open_reports(reports, settings, program, host, run_started_wall);
        !opened)
        return {stopped(host, opened.error())};

    // List...
    if (settings.list) {
        std::vector<const TestEntry*> entries;
        for (const auto& t : chosen.selection.tests) entries.push_back(t.entry);
        reports.formatter->list(entries, chosen.selection.filtered_out);
        return {closed(host, reports, 0)};
    }

    // ... or schedule, each run of a repeated test as a test of its own.
    std::deque<TestEntry> runs_of_tests;
    std::vector<SelectedTest> runs =
        repeated_runs(std::move(chosen.selection.tests), settings.repeat, runs_of_tests);
    Formatter& formatter = *reports.formatter;
    formatter.run_start(runs.size(), chosen.seed);
    if (reports.halted()) return {closed(host, reports, 101, false)};
    const ScheduleSettings schedule = schedule_settings(settings, config);
    auto ran = run_schedule(std::move(runs), schedule, host, formatter,
                            reports.console, reports.log ? &*reports.log : nullptr, interrupts);
    const auto run_ended = host.now();
    // Its tests ended as a second interrupt ends the process: nothing more is reported.
    interrupts.wait_if_ending();
    if (!ran) return {stopped(host, ran.error())};
    ScheduleResult& result = ran.value();
    result.totals.filtered_out = chosen.selection.filtered_out;
    const std::chrono::duration<double> elapsed = run_ended - run_started;

    // Close the reports.
    if (result.interrupted) {
        // The reports still close, so that a CI server reads what did run; the
        // status stays the interrupt's even when writing them failed.
        formatter.run_interrupted({result.interrupted->name, result.totals, elapsed});
        if (platform::Status written = reports.close(true); !written)
            run_error::tell(host, written.error());
        (void)host.write(OutStream::err, interrupt_line(*result.interrupted, false));
        return {result.interrupted->exit_status, true};
    }
    if (reports.halted()) return {closed(host, reports, 101, false)};
    formatter.run_end(RunEnd{result.totals, result.successes, result.failures, elapsed,
                             settings.show_output, result.flaky});
    return {closed(host, reports, result.totals.failed == 0 ? 0 : 101)};
}

}  // namespace

}  // namespace harness
