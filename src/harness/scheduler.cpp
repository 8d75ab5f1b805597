#include "scheduler.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/text.hpp"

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

    // The next completion, or nothing when the deadline passes first.
    std::optional<Completion> pop(std::optional<WatchClock::time_point> deadline) {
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

class Scheduler {
public:
    Scheduler(std::vector<SelectedTest> tests, const ScheduleSettings& settings, Host& host,
              Formatter& formatter, ReportWriter& out, LineFile* log)
        : tests_(std::move(tests)),
          settings_(settings),
          host_(host),
          formatter_(formatter),
          out_(out),
          log_(log),
          threads_(tests_.size()),
          deadlines_(tests_.size()),
          started_at_(tests_.size()) {}

    ScheduleResult run() {
        const bool watch = settings_.thread_count > 1;
        std::size_t next = 0;
        std::size_t running = 0;
        for (;;) {
            while (!stop_starting_ && !out_.failed() && running < settings_.thread_count &&
                   next < tests_.size()) {
                const std::size_t index = next++;
                formatter_.test_start(*tests_[index].entry);
                if (tests_[index].skip_as_ignored) {
                    finish(index, TestOutcome{Verdict::ignored, {}});
                    continue;
                }
                started_at_[index] = host_.now();
                if (watch) watch_deadline(index);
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
        return std::move(result_);
    }

private:
    bool start(std::size_t index) {
        const TestEntry& entry = *tests_[index].entry;
        auto body = [this, index, &entry](bool own_thread) {
            if (own_thread) host_.set_current_thread_name(entry.name);
            queue_.push({index, run_test_function(entry, host_, settings_.test)});
        };
        auto thread = host_.spawn([body] { body(true); });
        if (thread) {
            threads_[index] = std::move(thread).value();
            return true;
        }
        if (thread.error().kind != platform::ErrorKind::would_block) {
            result_.spawn_error = thread.error();
            stop_starting_ = true;
            deadlines_[index].reset();
            return false;
        }
        // No thread to be had for now: the runner's own thread runs it.
        body(false);
        return true;
    }

    // Every test gets the same allowance on a monotonic clock, so deadlines
    // fall due in the order the tests started: a queue in that order finds the
    // next one at its front. Tests that finished leave their entry behind; it
    // is dropped when it reaches the front.
    void watch_deadline(std::size_t index) {
        deadlines_[index] = WatchClock::now() + settings_.long_running_after;
        deadline_order_.push_back(index);
    }

    std::optional<WatchClock::time_point> earliest_deadline() {
        while (!deadline_order_.empty() && !deadlines_[deadline_order_.front()])
            deadline_order_.pop_front();
        if (deadline_order_.empty()) return std::nullopt;
        return deadlines_[deadline_order_.front()];
    }

    void warn_long_running() {
        const auto now = WatchClock::now();
        while (const auto next = earliest_deadline()) {
            if (*next > now) break;
            const std::size_t i = deadline_order_.front();
            deadline_order_.pop_front();
            formatter_.test_long_running(*tests_[i].entry, long_running_seconds);
            deadlines_[i].reset();  // once per test
        }
    }

    void finish(std::size_t index, TestOutcome outcome) {
        const TestEntry& entry = *tests_[index].entry;
        TestResult result{&entry, outcome.verdict, platform::decode_utf8_lossy(outcome.captured),
                          std::nullopt};
        if (settings_.report_time && outcome.verdict != Verdict::ignored)
            result.duration = host_.now() - started_at_[index];
        formatter_.test_result(result);
        RunTotals& totals = result_.totals;
        switch (outcome.verdict) {
            case Verdict::passed:
                ++totals.passed;
                result_.successes.push_back({std::string(entry.name), result.output});
                break;
            case Verdict::failed:
                ++totals.failed;
                result_.failures.push_back({std::string(entry.name), result.output});
                if (settings_.fail_fast) stop_starting_ = true;
                break;
            case Verdict::ignored: ++totals.ignored; break;
        }
        if (log_ != nullptr) {
            static constexpr std::string_view words[] = {"ok", "failed", "ignored"};
            const std::string line = std::string(words[static_cast<int>(outcome.verdict)]) + " " +
                                     std::string(entry.name) + "\n";
            if (platform::Status written = log_->write(line); !written) out_.fail(written.error());
        }
    }

    std::vector<SelectedTest> tests_;
    const ScheduleSettings& settings_;
    Host& host_;
    Formatter& formatter_;
    ReportWriter& out_;
    LineFile* log_;

    CompletionQueue queue_;
    std::vector<std::thread> threads_;
    std::vector<std::optional<WatchClock::time_point>> deadlines_;
    std::deque<std::size_t> deadline_order_;  // test indices in the order they started
    std::vector<Host::Clock::time_point> started_at_;
    bool stop_starting_ = false;
    ScheduleResult result_;
};

}  // namespace

ScheduleResult run_schedule(std::vector<SelectedTest> tests, const ScheduleSettings& settings,
                            Host& host, Formatter& formatter, ReportWriter& out, LineFile* log) {
    return Scheduler(std::move(tests), settings, host, formatter, out, log).run();
}

}  // namespace harness
