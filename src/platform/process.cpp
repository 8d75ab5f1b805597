#include "process.hpp"

#include <thread>

#include "process_io.hpp"

namespace platform {

Command& Command::arg(std::string value) {
    args.push_back(std::move(value));
    return *this;
}

Command& Command::env(std::string name, const std::filesystem::path& value) {
    env_overrides.emplace_back(std::move(name), value.native());
    return *this;
}

Command& Command::env_text(std::string name, std::string_view value) {
    env_overrides.emplace_back(std::move(name), native_from_utf8(value));
    return *this;
}

std::int32_t run_exit_code(const RunResult& result) {
    if (!result.status.code) return -1;
    // Two's complement: codes from 0x80000000 up read as negative numbers.
    return static_cast<std::int32_t>(*result.status.code);
}

}  // namespace platform

namespace platform::detail {

namespace {

// Ends the tree once the limit passes, and for certain after the grace.
void watch_time_limit(RunningChild& running, std::chrono::steady_clock::time_point deadline) {
    if (running.wait_finished_until(deadline)) return;
    running.request_end(EndReason::time_limit);
    if (running.wait_finished_until(std::chrono::steady_clock::now() + tree_end_grace)) return;
    running.force_end();
}

}  // namespace

TimeLimitWatch::TimeLimitWatch(RunningChild& running, std::optional<std::chrono::milliseconds> limit)
    : running_(running) {
    if (!limit) return;
    try {
        thread_ = std::thread(watch_time_limit, std::ref(running),
                              std::chrono::steady_clock::now() + *limit);
    } catch (...) {
        running.request_end(EndReason::time_limit);
        running.force_end();
        throw;
    }
}

TimeLimitWatch::~TimeLimitWatch() {
    running_.finish();
    if (thread_.joinable()) thread_.join();
}

Result<RunResult> collect_run(const ChildStreams& child, RunningChild& running,
                              std::optional<std::chrono::milliseconds> time_limit) {
    RunResult result;
    std::thread out_reader, err_reader;
    std::optional<TimeLimitWatch> limit_watch;
    const auto join_all = [&] {
        if (out_reader.joinable()) out_reader.join();
        if (err_reader.joinable()) err_reader.join();
        limit_watch.reset();
    };
    try {
        limit_watch.emplace(running, time_limit);
        out_reader = std::thread(child.read_out, std::ref(result.stdout_bytes));
        err_reader = std::thread(child.read_err, std::ref(result.stderr_bytes));
    } catch (...) {
        child.close_input();
        if (!out_reader.joinable()) child.close_out();
        if (!err_reader.joinable()) child.close_err();
        (void)child.wait(result.status);
        join_all();
        throw;
    }
    child.close_input();  // empty input: end-of-input at once
    const Status waited = child.wait(result.status);
    join_all();
    if (auto ended = end_error(running.reason(), time_limit)) return *ended;
    if (!waited) return waited.error();
    return result;
}

}  // namespace platform::detail
