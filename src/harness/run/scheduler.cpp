#include "harness/run/scheduler.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "harness/cli/variables.hpp"
#include "harness/report/run_error.hpp"
#include "harness/run/failure_report.hpp"
#include "harness/run/test_context.hpp"
#include "platform/text/text.hpp"

namespace harness {
namespace {

// The 60-second watch waits on the real clock: it is about how long the
// runner really waited, whatever clock the reports are measured with.
using WatchClock = std::chrono::steady_clock;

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

    void interrupt(const platform::Interruption& what) {
        {
            std::lock_guard lock(mutex_);
            if (!interruption_) interruption_ = what;
        }
        ready_.notify_one();
    }

    std::optional<platform::Interruption> interruption() {
        std::lock_guard lock(mutex_);
        return interruption_;
    }

    // The next completion, or nothing when the deadline passes first or, with
    // `wake_on_interrupt`, when the run has been interrupted.
    std::optional<Completion> pop(std::optional<WatchClock::time_point> deadline, bool wake_on_interrupt) {
        std::unique_lock lock(mutex_);
        auto ready = [&] { return !items_.empty() || (wake_on_interrupt && interruption_); };
        if (deadline) {
            if (!ready_.wait_until(lock, *deadline, ready)) return std::nullopt;
        } else {
            ready_.wait(lock, ready);
        }
        if (items_.empty()) return std::nullopt;
        Completion completion = std::move(items_.front());
        items_.pop_front();
        return completion;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Completion> items_;
    std::optional<platform::Interruption> interruption_;
};

// The deadlines of the 60-second warning. Every test gets the same allowance
// on a monotonic clock, so deadlines fall due in the order the tests started:
// a queue in that order finds the next one at its front. Tests that ended
// leave their entry behind; it is dropped when it reaches the front.
class LongRunningWatch {
public:
    LongRunningWatch(std::size_t test_count, WatchClock::duration after)
        : after_(after), deadlines_(test_count) {}

    void started(std::size_t index) {
        deadlines_[index] = WatchClock::now() + after_;
        order_.push_back(index);
    }

    void ended(std::size_t index) { deadlines_[index].reset(); }

    std::optional<WatchClock::time_point> earliest() {
        while (!order_.empty() && !deadlines_[order_.front()]) order_.pop_front();
        if (order_.empty()) return std::nullopt;
        return deadlines_[order_.front()];
    }

    // Hands `warn` each test whose deadline has passed, once per test.
    template <class Warn>
    void warn_due(Warn warn) {
        const auto now = WatchClock::now();
        while (const auto next = earliest()) {
            if (*next > now) break;
            const std::size_t index = order_.front();
            order_.pop_front();
            deadlines_[index].reset();
            warn(index);
        }
    }

private:
    WatchClock::duration after_;
    std::vector<std::optional<WatchClock::time_point>> deadlines_;
    std::deque<std::size_t> order_;  // test indices in the order they started
};

// A test that the runner fails after it passed (past the critical limit of
// its budget, or flaky where flaky tests fail); the failure report goes
// where the test's own output went.
void fail_as(FailureKind kind, std::string sentence, const TestRunSettings& settings, Host& host,
             TestOutcome& outcome) {
    TestFailure failure = judged_failure(kind, std::move(sentence));
    if (settings.capture) outcome.captured += failure.report;
    else write_uncaptured(host, settings.uncaptured, failure.report);
    outcome.verdict = Verdict::failed;
    outcome.failure = std::move(failure);
}

std::string flaky_sentence(const TestEntry& entry, std::size_t try_number, std::size_t tries) {
    return "test " + std::string(entry.name) + " passed on try " + std::to_string(try_number) + " of " +
           std::to_string(tries) + " after failing, and " + flaky_result_var.name +
           "=fail counts a flaky test as failed";
}

FinishedTest finished(const TestResult& result) {
    return {std::string(result.entry->name), result.output, result.entry->run, result.try_number};
}

// Counts a reported result; the passed and failed keep their output for the
// end of the report, each try's of a test that ran more than once.
void count_result(const TestResult& result, ScheduleResult& into) {
    RunTotals& totals = into.totals;
    if (is_flaky(result)) ++totals.flaky;
    switch (result.verdict) {
        case Verdict::passed:
            ++totals.passed;
            for (const TestResult& tried : result.failed_tries) into.flaky.push_back(finished(tried));
            into.successes.push_back(finished(result));
            break;
        case Verdict::failed:
            ++totals.failed;
            for (const TestResult& tried : result.failed_tries) into.failures.push_back(finished(tried));
            into.failures.push_back(finished(result));
            break;
        case Verdict::ignored: ++totals.ignored; break;
    }
}

// The --logfile line of a result: "ok NAME".
std::string log_line(Verdict verdict, std::string_view name) {
    static constexpr std::string_view words[] = {"ok", "failed", "ignored"};
    return std::string(words[static_cast<int>(verdict)]) + " " + std::string(name) + "\n";
}

class Scheduler {
public:
    Scheduler(std::vector<SelectedTest> tests, const ScheduleSettings& settings, Host& host,
              Formatter& formatter, ReportWriter& out, ReportWriter* log, RunInterrupts& interrupts)
        : tests_(std::move(tests)),
          settings_(settings),
          host_(host),
          formatter_(formatter),
          out_(out),
          log_(log),
          interrupts_(interrupts),
          test_settings_(settings.test),
          threads_(tests_.size()),
          watch_(tests_.size(), settings.long_running_after),
          started_at_(tests_.size()),
          tries_(settings.retries == 0 ? 0 : tests_.size()) {
        test_settings_.interrupted = &interrupted_;
    }

    platform::Result<ScheduleResult> run() {
        // Told before any running child is ended: a failure caught before
        // this is not one that the interrupt caused.
        interrupts_.listen([this](const platform::Interruption& what) {
            interrupted_.store(true);
            queue_.interrupt(what);
        });
        struct StopListening {
            RunInterrupts& interrupts;
            ~StopListening() { interrupts.stop_listening(); }
        } stop_listening{interrupts_};

        for (;;) {
            // Once interrupted, no test starts and none that ends is reported.
            const bool interrupted = queue_.interruption().has_value();
            if (!interrupted) start_while_room();
            if (running_ == 0) break;
            std::optional<Completion> done =
                queue_.pop(interrupted ? std::nullopt : watch_.earliest(), !interrupted);
            if (done) {
                ended(std::move(*done));
            } else if (!queue_.interruption()) {
                watch_.warn_due([this](std::size_t index) {
                    formatter_.test_long_running(*tests_[index].entry, long_running_seconds);
                });
            }
        }
        result_.interrupted = queue_.interruption();
        report_not_started();
        if (spawn_error_) return run_error::no_thread(*spawn_error_);
        return std::move(result_);
    }

private:
    bool log_failed() const { return log_ != nullptr && log_->failed(); }
    // A report or the log could not be written: no test starts any more.
    bool halted() const { return out_.failed() || log_failed(); }

    // Starts tests while there is a free thread and a test to start.
    void start_while_room() {
        while (!stop_starting_ && !halted() && running_ < settings_.thread_count &&
               next_ < tests_.size()) {
            const std::size_t index = next_++;
            formatter_.test_start(*tests_[index].entry);
            if (tests_[index].skip_as_ignored) {
                finish(index, TestOutcome{Verdict::ignored, {}, std::nullopt});
                continue;
            }
            started_at_[index] = host_.now();
            if (settings_.thread_count > 1) watch_.started(index);
            if (start(index)) ++running_;
        }
    }

    // Which run and try of its test the test at `index` is about to make.
    Attempt attempt(std::size_t index) const {
        const TestEntry& entry = *tests_[index].entry;
        Attempt attempt;
        if (entry.run != 0) attempt.run = entry.run, attempt.runs = settings_.repeat;
        if (settings_.retries != 0)
            attempt.try_number = try_number(index), attempt.tries = settings_.retries + 1;
        return attempt;
    }
    std::size_t try_number(std::size_t index) const {
        return tries_.empty() ? 0 : tries_[index].size() + 1;
    }

    bool start(std::size_t index) {
        const TestEntry& entry = *tests_[index].entry;
        auto body = [this, index, &entry, attempt = attempt(index)](bool own_thread) {
            if (own_thread) host_.set_current_thread_name(entry.name);
            queue_.push({index, run_test_function(entry, host_, test_settings_, attempt)});
        };
        auto thread = host_.spawn([body] { body(true); });
        if (thread) {
            threads_[index] = std::move(thread).value();
            return true;
        }
        if (thread.error().kind() != platform::ErrorKind::would_block) {
            spawn_error_ = thread.error();
            stop_starting_ = true;
            watch_.ended(index);
            return false;
        }
        // No thread to be had for now: the runner's own thread runs it.
        body(false);
        return true;
    }

    // A test's function has returned: its thread is joined, and its result is
    // reported unless the run was interrupted meanwhile, or it runs again.
    void ended(Completion done) {
        if (threads_[done.index].joinable()) threads_[done.index].join();
        if (retried(done.index, done.outcome)) return;
        watch_.ended(done.index);
        --running_;
        if (queue_.interruption() && !done.outcome.failed_before_interrupt) {
            formatter_.test_interrupted(*tests_[done.index].entry,
                                        host_.now() - started_at_[done.index]);
            ++result_.totals.interrupted;
        } else if (!log_failed()) {
            // Once the log failed the run is over: later results go nowhere.
            finish(done.index, std::move(done.outcome));
        }
    }

    // A failed try of a test with tries left starts the next one at once, in
    // the same place, unless the run is stopping (--fail-fast, an interrupt,
    // a report that cannot be written, no thread): the try is reported.
    bool retried(std::size_t index, TestOutcome& outcome) {
        if (tries_.empty() || outcome.verdict != Verdict::failed || try_number(index) > settings_.retries ||
            stop_starting_ || halted() || queue_.interruption())
            return false;
        const auto started = started_at_[index];
        const std::chrono::duration<double> took = host_.now() - started;
        std::vector<TestResult>& failed = tries_[index];
        failed.push_back(result_of(index, outcome, took));
        started_at_[index] = host_.now();
        if (!start(index)) {
            // The try that failed stays the test's last.
            outcome.failure = std::move(failed.back().failure);
            failed.pop_back();
            started_at_[index] = started;
            return false;
        }
        formatter_.test_retrying(failed.back());
        return true;
    }

    TestResult result_of(std::size_t index, TestOutcome& outcome,
                         std::optional<std::chrono::duration<double>> took) const {
        TestResult result{tests_[index].entry, outcome.verdict, platform::decode_utf8_lossy(outcome.captured),
                          took, std::move(outcome.failure), std::nullopt, 0, {}};
        result.try_number = tests_[index].skip_as_ignored ? 0 : try_number(index);
        return result;
    }

    // Judges a test's time against its budget, then reports, counts and logs it.
    void finish(std::size_t index, TestOutcome outcome) {
        const TestEntry& entry = *tests_[index].entry;
        std::optional<std::chrono::duration<double>> took;
        if (!tests_[index].skip_as_ignored) took = host_.now() - started_at_[index];
        std::optional<OverBudget> over;
        if (took && settings_.time_budgets)
            over = judge_time(settings_.time_budgets->of(entry.kind), *took);
        if (over && over->kind == BudgetLimit::critical && outcome.verdict == Verdict::passed)
            fail_as(FailureKind::over_budget, over_budget_sentence(entry, *took, *over), settings_.test,
                    host_, outcome);
        const bool retried = !tries_.empty() && !tries_[index].empty();
        if (retried && outcome.verdict == Verdict::passed && settings_.flaky_fails)
            fail_as(FailureKind::flaky, flaky_sentence(entry, try_number(index), settings_.retries + 1),
                    settings_.test, host_, outcome);
        TestResult result = result_of(index, outcome, took);
        result.over_budget = over;
        if (retried) result.failed_tries = std::move(tries_[index]);
        formatter_.test_result(result);
        count_result(result, result_);
        if (result.verdict == Verdict::failed && settings_.fail_fast)
            stop_starting_ = failed_fast_ = true;
        if (log_ != nullptr) log_->write(log_line(result.verdict, entry.name));
    }

    // The tests that --fail-fast or an interrupt kept from starting, unless a
    // report could not be written.
    void report_not_started() {
        if (!(failed_fast_ || result_.interrupted) || halted()) return;
        const NotRunCause cause = failed_fast_ ? NotRunCause::fail_fast : NotRunCause::interrupted;
        for (std::size_t i = next_; i < tests_.size(); ++i) {
            formatter_.test_not_run(*tests_[i].entry, cause);
            ++result_.totals.not_run;
        }
    }

    std::vector<SelectedTest> tests_;
    const ScheduleSettings& settings_;
    Host& host_;
    Formatter& formatter_;
    ReportWriter& out_;
    ReportWriter* log_;
    RunInterrupts& interrupts_;
    std::atomic<bool> interrupted_{false};
    TestRunSettings test_settings_;  // the run's, with the flag above

    CompletionQueue queue_;
    std::vector<std::thread> threads_;
    LongRunningWatch watch_;
    std::vector<Host::Clock::time_point> started_at_;  // of each test's latest try
    // With retries, each test's failed tries so far; without, empty.
    std::vector<std::vector<TestResult>> tries_;
    std::size_t next_ = 0;     // the next test to start
    std::size_t running_ = 0;  // tests started and not yet ended
    bool stop_starting_ = false;
    bool failed_fast_ = false;  // --fail-fast stopped the run
    // Why a thread could not be made; no test starts after it.
    std::optional<platform::Error> spawn_error_;
    ScheduleResult result_;
};

}  // namespace

void RunInterrupts::arrived(const platform::Interruption& what) {
    std::lock_guard lock(mutex_);
    if (!first_) first_ = what;
    if (listener_) listener_(what);
}

void RunInterrupts::listen(Listener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
    if (first_) listener_(*first_);
}

void RunInterrupts::stop_listening() {
    std::lock_guard lock(mutex_);
    listener_ = {};
}

std::optional<platform::Interruption> RunInterrupts::first() const {
    std::lock_guard lock(mutex_);
    return first_;
}

void RunInterrupts::ending_at_once() { ending_.store(true); }

void RunInterrupts::wait_if_ending() const {
    while (ending_.load()) std::this_thread::sleep_for(std::chrono::seconds(1));
}

std::string interrupt_line(const platform::Interruption& what, bool again) {
    if (again) return "\ntest run interrupted again by " + what.name + ": ended at once\n";
    return "\ntest run interrupted by " + what.name +
           ": running tests stopped, no further test started\n";
}

std::vector<SelectedTest> repeated_runs(std::vector<SelectedTest> tests, std::size_t repeat,
                                        std::deque<TestEntry>& copies) {
    if (repeat <= 1) return tests;
    std::vector<SelectedTest> runs;
    for (const SelectedTest& test : tests) {
        if (test.skip_as_ignored) {
            runs.push_back(test);
            continue;
        }
        for (std::size_t run = 1; run <= repeat; ++run) {
            TestEntry& copy = copies.emplace_back(*test.entry);
            copy.run = run;
            runs.push_back({&copy, false});
        }
    }
    return runs;
}

platform::Result<ScheduleResult> run_schedule(std::vector<SelectedTest> tests,
                                              const ScheduleSettings& settings, Host& host,
                                              Formatter& formatter, ReportWriter& out,
                                              ReportWriter* log, RunInterrupts& interrupts) {
    return Scheduler(std::move(tests), settings, host, formatter, out, log, interrupts).run();
}

}  // namespace harness
