#pragma once
// A Host whose streams, environment, clock and thread creation a test
// controls and observes; runner_bench times the runner with it too.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "harness/base/host.hpp"

namespace harness_test {

using harness::Host;
using harness::OutStream;

class FakeHost final : public Host {
public:
    static constexpr std::uint64_t fake_thread_id = 4242;

    // Settings; change before the run.
    // Off: standard output and error go nowhere, and out() and err() stay empty.
    bool keep_output = true;
    std::map<std::string, std::string> environment;
    bool stdout_console = false;
    unsigned processors = 4;
    // Stdout writes fail with this message once this many bytes went through.
    std::optional<std::size_t> stdout_fails_after;
    std::string stdout_failure = "Broken pipe (os error 32)";
    // Thread creation refused with this error from the n-th spawn (0-based) on.
    std::optional<std::errc> spawn_refusal;
    std::size_t spawn_refused_from = 0;
    // Creating any file fails with this message.
    std::optional<std::string> logfile_refusal;
    // Writes to any created file fail with this message.
    std::optional<std::string> logfile_write_failure;
    // Called with each stretch of standard output once it went through, on
    // the writing thread (to interrupt a run at a chosen point of its report).
    std::function<void(std::string_view)> after_stdout_write;
    // Watching for interrupts is refused with this message.
    std::optional<std::string> interrupt_watch_refusal;
    // The clock: `start`, then `start + elapsed` (plus what advance() added)
    // at every later reading.
    std::chrono::duration<double> elapsed{4.0712};
    // 2024-02-29T23:59:58 UTC
    std::chrono::system_clock::time_point wall_time{std::chrono::seconds(1709251198)};
    std::string machine_name = "build-host";

    platform::Status write(OutStream stream, std::string_view bytes) override {
        if (!keep_output) return platform::ok_status();
        {
            std::lock_guard lock(mutex_);
            if (stream == OutStream::out) {
                if (stdout_fails_after && out_.size() + bytes.size() > *stdout_fails_after)
                    return platform::custom_error(platform::ErrorKind::broken_pipe, stdout_failure);
                out_.append(bytes);
            } else {
                err_.append(bytes);
            }
        }
        changed_.notify_all();
        if (stream == OutStream::out && after_stdout_write) after_stdout_write(bytes);
        return platform::ok_status();
    }
    bool is_console(OutStream stream) override { return stream == OutStream::out && stdout_console; }
    std::optional<std::string> env(const char* name) override {
        auto it = environment.find(name);
        if (it == environment.end()) return std::nullopt;
        return it->second;
    }
    unsigned available_parallelism() override { return processors; }
    std::uint64_t current_thread_id() override { return fake_thread_id; }
    void set_current_thread_name(std::string_view name) override {
        std::lock_guard lock(mutex_);
        thread_names_[std::this_thread::get_id()] = std::string(name);
    }
    std::string capture_backtrace() override { return "  0: frame of the failed check\n"; }
    Clock::time_point now() override {
        std::lock_guard lock(mutex_);
        const auto start = Clock::time_point(std::chrono::hours(1));
        if (!clock_read_) {
            clock_read_ = true;
            return start;
        }
        return start + std::chrono::duration_cast<Clock::duration>(elapsed + advanced_);
    }
    // Moves the clock on, as if that much time passed.
    void advance(std::chrono::duration<double> time) {
        std::lock_guard lock(mutex_);
        advanced_ += time;
    }
    std::chrono::system_clock::time_point wall_clock() override { return wall_time; }
    std::string host_name() override { return machine_name; }
    platform::Result<std::thread> spawn(std::function<void()> body) override {
        {
            std::lock_guard lock(mutex_);
            const std::size_t n = spawns_++;
            if (spawn_refusal && n >= spawn_refused_from)
                return platform::from_error_code(std::make_error_code(*spawn_refusal));
        }
        return std::thread(std::move(body));
    }
    platform::Result<std::unique_ptr<harness::LineFile>> create_line_file(
        const std::string& path) override {
        if (logfile_refusal)
            return platform::custom_error(platform::ErrorKind::other, *logfile_refusal);
        std::lock_guard lock(mutex_);
        logfile_path_ = path;
        files_[path].clear();
        return std::unique_ptr<harness::LineFile>(std::make_unique<Lines>(*this, path));
    }
    // Like a line file, but seen under `path` only once committed; until then
    // (and when dropped uncommitted) nothing is there.
    platform::Result<std::unique_ptr<harness::ReportFile>> create_report_file(
        const std::string& path) override {
        if (logfile_refusal)
            return platform::custom_error(platform::ErrorKind::other, *logfile_refusal);
        std::lock_guard lock(mutex_);
        files_.erase(path);
        files_[path + partial_suffix].clear();
        return std::unique_ptr<harness::ReportFile>(std::make_unique<Placed>(*this, path));
    }

    platform::Status begin_interrupt_watch(platform::InterruptActions actions) override {
        std::lock_guard lock(mutex_);
        if (interrupt_watch_refusal)
            return platform::custom_error(platform::ErrorKind::other, *interrupt_watch_refusal);
        interrupt_actions_ = std::move(actions);
        watching_ = true;
        return platform::ok_status();
    }
    void end_interrupt_watch() override {
        std::lock_guard lock(mutex_);
        watching_ = false;
        interrupt_actions_ = {};
    }
    // Delivers a first interrupt as the platform does, on the calling thread:
    // the runner hears of it before anything waiting for it goes on. False
    // when the runner does not watch for one.
    bool interrupt(const platform::Interruption& what) {
        std::function<void(const platform::Interruption&)> first;
        {
            std::lock_guard lock(mutex_);
            if (!watching_) return false;
            first = interrupt_actions_.first;
        }
        if (first) first(what);
        {
            std::lock_guard lock(mutex_);
            interrupted_ = true;
        }
        changed_.notify_all();
        return true;
    }
    // Blocks until interrupt() was called.
    void wait_until_interrupted() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return interrupted_; });
    }

    // A file that was there before the run.
    void put_file(const std::string& path, std::string content) {
        std::lock_guard lock(mutex_);
        files_[path] = std::move(content);
    }

    // Observations.
    std::string out() const {
        std::lock_guard lock(mutex_);
        return out_;
    }
    std::string err() const {
        std::lock_guard lock(mutex_);
        return err_;
    }
    // The file created last (the --logfile log in runs that create no other).
    std::string log() const {
        std::lock_guard lock(mutex_);
        auto it = files_.find(logfile_path_);
        return it == files_.end() ? std::string() : it->second;
    }
    const std::string& logfile_path() const { return logfile_path_; }
    // The content of a file the run created; nothing when it created none there.
    std::optional<std::string> file(const std::string& path) const {
        std::lock_guard lock(mutex_);
        auto it = files_.find(path);
        if (it == files_.end()) return std::nullopt;
        return it->second;
    }
    // The name given to the calling thread, if any.
    std::optional<std::string> own_thread_name() const {
        std::lock_guard lock(mutex_);
        auto it = thread_names_.find(std::this_thread::get_id());
        if (it == thread_names_.end()) return std::nullopt;
        return it->second;
    }
    // Blocks until standard output holds `text`, or one of the texts.
    void wait_for_output(const std::string& text) { wait_for_output(std::vector<std::string>{text}); }
    void wait_for_output(const std::vector<std::string>& texts) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
            for (const auto& text : texts)
                if (out_.find(text) != std::string::npos) return true;
            return false;
        });
    }

private:
    class Lines final : public harness::LineFile {
    public:
        Lines(FakeHost& host, std::string path) : host_(host), path_(std::move(path)) {}
        platform::Status write(std::string_view bytes) override {
            std::lock_guard lock(host_.mutex_);
            if (host_.logfile_write_failure)
                return platform::custom_error(platform::ErrorKind::other, *host_.logfile_write_failure);
            host_.files_[path_].append(bytes);
            return platform::ok_status();
        }

    private:
        FakeHost& host_;
        std::string path_;
    };

    static constexpr const char* partial_suffix = ".partial";

    class Placed final : public harness::ReportFile {
    public:
        Placed(FakeHost& host, std::string path) : host_(host), path_(std::move(path)), lines_(host, path_ + partial_suffix) {}
        ~Placed() override {
            std::lock_guard lock(host_.mutex_);
            host_.files_.erase(path_ + partial_suffix);
        }
        platform::Status write(std::string_view bytes) override { return lines_.write(bytes); }
        platform::Status commit() override {
            std::lock_guard lock(host_.mutex_);
            auto partial = host_.files_.extract(path_ + partial_suffix);
            if (partial.empty()) return platform::custom_error(platform::ErrorKind::other, "committed twice");
            host_.files_[path_] = std::move(partial.mapped());
            return platform::ok_status();
        }

    private:
        FakeHost& host_;
        std::string path_;
        Lines lines_;
    };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string out_, err_, logfile_path_;
    std::map<std::string, std::string> files_;
    std::map<std::thread::id, std::string> thread_names_;
    bool clock_read_ = false;
    std::chrono::duration<double> advanced_{0};
    std::size_t spawns_ = 0;
    platform::InterruptActions interrupt_actions_;
    bool watching_ = false;
    bool interrupted_ = false;
};

}  // namespace harness_test
