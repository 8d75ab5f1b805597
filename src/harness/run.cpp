#include "run.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <thread>

#include "capture.hpp"
#include "options.hpp"
#include "report.hpp"
#include "selection.hpp"

namespace harness {
namespace {

using WaitClock = std::chrono::steady_clock;

struct Completion {
    std::size_t index;
    TestOutcome outcome;
};

class CompletionQueue {
public:
    void push(Completion completion) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(completion));
        }
        ready_.notify_one();
    }

    // The next completion, or nothing when the deadline passes first.
    std::optional<Completion> pop(std::optional<WaitClock::time_point> deadline) {
        std::unique_lock lock(mutex_);
        auto have_item = [&] { return !items_.empty(); };
        if (deadline) {
            if (!ready_.wait_until(lock, *deadline, have_item)) return std::nullopt;
        } else {
            ready_.wait(lock, have_item);
        }
        Completion completion = std::move(items_.front());
        items_.pop_front();
        return completion;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Completion> items_;
};

void write_error(Host& host, std::string_view line) {
    // Standard error is the last place to tell; a failure there has no outlet.
    (void)host.write(OutStream::err, line);
}

int io_failure(Host& host, const std::string& description) {
    write_error(host, "error: io error when listing tests: " + description + "\n");
    return 101;
}

bool env_flag(const std::optional<std::string>& value) {
    return value.has_value() && !value->empty() && *value != "0";
}

// Fisher-Yates over a generator whose sequence is the same everywhere, so a
// seed names one order on every platform.
void shuffle_tests(std::vector<SelectedTest>& tests, std::uint64_t seed) {
    std::mt19937_64 generator(seed);
    for (std::size_t i = tests.size(); i > 1; --i) {
        const std::size_t j = static_cast<std::size_t>(generator() % i);
        std::swap(tests[i - 1], tests[j]);
    }
}

class Scheduler {
public:
    Scheduler(std::vector<SelectedTest> tests, std::size_t thread_count, Host& host,
              const RunConfig& config, const TestRunSettings& settings, Formatter& formatter,
              ReportWriter& out, LineFile* log, bool fail_fast, bool report_time)
        : tests_(std::move(tests)),
          thread_count_(thread_count),
          host_(host),
          config_(config),
          settings_(settings),
          formatter_(formatter),
          out_(out),
          log_(log),
          fail_fast_(fail_fast),
          report_time_(report_time),
          threads_(tests_.size()),
          deadlines_(tests_.size()),
          started_at_(tests_.size()) {}

    // Runs every test; afterwards every thread has been joined.
    void run() {
        const bool watch = thread_count_ > 1;
        std::size_t next = 0;
        std::size_t running = 0;
        for (;;) {
            while (!stop_starting_ && !out_.error() && running < thread_count_ &&
                   next < tests_.size()) {
                const std::size_t index = next++;
                formatter_.test_start(*tests_[index].entry);
                if (tests_[index].skip_as_ignored) {
                    finish(index, TestOutcome{Verdict::ignored, {}});
                    continue;
                }
                started_at_[index] = host_.now();
                if (watch) deadlines_[index] = WaitClock::now() + config_.long_running_after;
                if (start(index)) ++running;
            }
            if (running == 0) break;
            std::optional<Completion> done = queue_.pop(earliest_deadline());
            if (!done) {
                warn_long_running();
                continue;
            }
            if (threads_[done->index].joinable()) threads_[done->index].join();
            deadlines_[done->index].reset();
            --running;
            finish(done->index, std::move(done->outcome));
        }
    }

    const RunTotals& totals() const { return totals_; }
    const std::vector<FinishedTest>& successes() const { return successes_; }
    const std::vector<FinishedTest>& failures() const { return failures_; }
    const std::optional<std::string>& spawn_error() const { return spawn_error_; }

private:
    bool start(std::size_t index) {
        const TestEntry& entry = *tests_[index].entry;
        auto body = [this, index, &entry](bool own_thread) {
            if (own_thread) host_.set_current_thread_name(entry.name);
            queue_.push({index, run_test_function(entry, host_, settings_)});
        };
        try {
            threads_[index] = host_.spawn([body] { body(true); });
        } catch (const std::system_error& error) {
            if (error.code() != std::errc::resource_unavailable_try_again) {
                spawn_error_ = error.code().message();
                stop_starting_ = true;
                deadlines_[index].reset();
                return false;
            }
            // No thread to be had for now: the runner's own thread runs it.
            body(false);
        }
        return true;
    }

    std::optional<WaitClock::time_point> earliest_deadline() const {
        std::optional<WaitClock::time_point> earliest;
        for (const auto& deadline : deadlines_)
            if (deadline && (!earliest || *deadline < *earliest)) earliest = deadline;
        return earliest;
    }

    void warn_long_running() {
        const auto now = WaitClock::now();
        for (std::size_t i = 0; i < tests_.size(); ++i) {
            if (deadlines_[i] && *deadlines_[i] <= now) {
                formatter_.test_long_running(*tests_[i].entry, long_running_seconds);
                deadlines_[i].reset();  // once per test
            }
        }
    }

    void finish(std::size_t index, TestOutcome outcome) {
        const TestEntry& entry = *tests_[index].entry;
        TestResult result{&entry, outcome.verdict,
                          outcome.captured.empty() ? std::string()
                                                   : host_.decode_lossy(outcome.captured),
                          std::nullopt};
        if (report_time_ && outcome.verdict != Verdict::ignored)
            result.duration = host_.now() - started_at_[index];
        formatter_.test_result(result);
        switch (outcome.verdict) {
            case Verdict::passed:
                ++totals_.passed;
                successes_.push_back({std::string(entry.name), result.output});
                break;
            case Verdict::failed:
                ++totals_.failed;
                failures_.push_back({std::string(entry.name), result.output});
                if (fail_fast_) stop_starting_ = true;
                break;
            case Verdict::ignored: ++totals_.ignored; break;
        }
        if (log_ != nullptr) {
            static constexpr std::string_view words[] = {"ok", "failed", "ignored"};
            const std::string line =
                std::string(words[static_cast<int>(outcome.verdict)]) + " " +
                std::string(entry.name) + "\n";
            if (auto error = log_->write(line)) out_.set_error(*error);
        }
    }

    std::vector<SelectedTest> tests_;
    std::size_t thread_count_;
    Host& host_;
    const RunConfig& config_;
    TestRunSettings settings_;
    Formatter& formatter_;
    ReportWriter& out_;
    LineFile* log_;
    bool fail_fast_;
    bool report_time_;

    CompletionQueue queue_;
    std::vector<std::thread> threads_;
    std::vector<std::optional<WaitClock::time_point>> deadlines_;
    std::vector<Host::Clock::time_point> started_at_;
    bool stop_starting_ = false;
    std::optional<std::string> spawn_error_;
    RunTotals totals_;
    std::vector<FinishedTest> successes_;
    std::vector<FinishedTest> failures_;
};

}  // namespace

int run_tests_with(const std::vector<std::string>& args, std::span<const TestEntry> registry,
                   Host& host, const RunConfig& config) {
    const std::string program = args.empty() ? std::string() : args.front();
    const std::span<const std::string> rest =
        args.empty() ? std::span<const std::string>() : std::span(args).subspan(1);

    ParseOutcome parsed = parse_options(rest, experimental_enabled(host.env(experimental_var)));
    if (auto* error = std::get_if<ParseError>(&parsed)) {
        write_error(host, "error: " + error->message + "\n");
        return 101;
    }
    ReportWriter out(host);
    if (std::holds_alternative<HelpRequested>(parsed)) {
        out.write(usage_text(program));
        return out.error() ? io_failure(host, *out.error()) : 0;
    }
    Options& options = std::get<Options>(parsed);
    if (options.logfile) write_error(host, "warning: `--logfile` is deprecated");

    const auto run_started = host.now();
    Selection selection = select_tests(options, registry);
    std::optional<std::uint64_t> seed;
    if (options.shuffle) {
        seed = options.shuffle_seed.value_or(
            static_cast<std::uint64_t>(host.now().time_since_epoch().count()));
        shuffle_tests(selection.tests, *seed);
    }

    if (options.list) {
        std::vector<const TestEntry*> entries;
        for (const auto& t : selection.tests) entries.push_back(t.entry);
        write_list(options.format, entries, out);
        return out.error() ? io_failure(host, *out.error()) : 0;
    }

    const auto threads = resolve_thread_count(options.test_threads, host.env(thread_count_var),
                                              host.available_parallelism());
    if (auto* error = std::get_if<ThreadCountError>(&threads)) {
        write_error(host, "error: " + error->message + "\n");
        return 101;
    }
    const std::size_t thread_count = std::get<std::size_t>(threads);

    TestRunSettings settings;
    settings.capture = capture_enabled(options.no_capture, host.env(nocapture_var));
    settings.want_backtrace = env_flag(host.env(backtrace_var));
    settings.hint_given = config.hint_given;

    std::unique_ptr<LineFile> log;
    if (options.logfile) {
        Host::OpenedFile opened = host.create_line_file(*options.logfile);
        if (!opened.file) return io_failure(host, opened.error);
        log = std::move(opened.file);
    }

    FormatSettings format;
    format.format = options.format;
    format.parallel = thread_count > 1;
    format.colour = colour_enabled(options.color, settings.capture, host.is_console(OutStream::out));
    std::unique_ptr<Formatter> formatter = make_formatter(format, out);

    formatter->run_start(selection.tests.size(), seed);
    if (out.error()) return io_failure(host, *out.error());
    Scheduler scheduler(std::move(selection.tests), thread_count, host, config, settings,
                        *formatter, out, log.get(), options.fail_fast, options.report_time);
    scheduler.run();
    const auto run_ended = host.now();

    if (scheduler.spawn_error()) {
        write_error(host, "failed to spawn thread to run test: " + *scheduler.spawn_error() + "\n");
        return 101;
    }
    if (out.error()) return io_failure(host, *out.error());

    RunTotals totals = scheduler.totals();
    totals.filtered_out = selection.filtered_out;
    formatter->run_end(RunEnd{totals, scheduler.successes(), scheduler.failures(),
                              std::chrono::duration<double>(run_ended - run_started),
                              options.show_output});
    if (out.error()) return io_failure(host, *out.error());
    return totals.failed == 0 ? 0 : 101;
}

}  // namespace harness
