// The runner's host on the real process.
#include <optional>

#include "host.hpp"
#include "platform/base/thread.hpp"
#include "platform/fs/files.hpp"
#include "platform/fs/live_folders.hpp"
#include "platform/fs/output_file.hpp"
#include "platform/system/backtrace.hpp"
#include "platform/system/console.hpp"
#include "platform/system/env.hpp"
#include "platform/system/system.hpp"
#include "platform/text/text.hpp"

namespace harness {
namespace {

platform::Stream to_platform(OutStream stream) {
    return stream == OutStream::out ? platform::Stream::out : platform::Stream::err;
}

class FileLines final : public LineFile {
public:
    explicit FileLines(platform::OutputFile file) : file_(std::move(file)) {}
    platform::Status write(std::string_view bytes) override { return file_.write(bytes); }

private:
    platform::OutputFile file_;
};

namespace fs = std::filesystem;

// Written under a temporary name in the target's folder, so that the rename
// that puts it in place stays on one file system and replaces nothing half-made.
class PlacedFile final : public ReportFile {
public:
    PlacedFile(platform::OutputFile file, fs::path temp, fs::path target)
        : file_(std::move(file)), temp_(std::move(temp)), target_(std::move(target)), live_(temp_) {}
    PlacedFile(const PlacedFile&) = delete;
    PlacedFile& operator=(const PlacedFile&) = delete;
    ~PlacedFile() override {
        if (committed_) return;
        (void)file_.close();
        std::error_code ignored;
        fs::remove(temp_, ignored);
    }

    platform::Status write(std::string_view bytes) override { return file_.write(bytes); }
    platform::Status commit() override {
        if (platform::Status closed = file_.close(); !closed) return closed;
        std::error_code error;
        fs::rename(temp_, target_, error);
        if (error) return platform::from_error_code(error).with_path(target_);
        committed_ = true;
        live_.reset();
        return platform::ok_status();
    }

private:
    platform::OutputFile file_;
    fs::path temp_, target_;
    // A second interrupt ends the process at once: the temporary goes with the homes.
    std::optional<platform::LiveFolder> live_;
    bool committed_ = false;
};

// A device or a pipe named as the report (/dev/stdout): written straight through.
class StraightFile final : public ReportFile {
public:
    explicit StraightFile(platform::OutputFile file) : file_(std::move(file)) {}
    platform::Status write(std::string_view bytes) override { return file_.write(bytes); }
    platform::Status commit() override { return file_.close(); }

private:
    platform::OutputFile file_;
};

platform::Result<std::unique_ptr<ReportFile>> create_placed_file(const fs::path& target) {
    std::error_code error;
    const fs::file_status found = fs::symlink_status(target, error);
    if (fs::exists(found) && !fs::is_regular_file(found)) {
        auto file = platform::OutputFile::create(target);
        if (!file) return file.error();
        return std::unique_ptr<ReportFile>(std::make_unique<StraightFile>(std::move(file).value()));
    }
    // What an earlier run left must not pass for this run's report.
    if (fs::exists(found) && !fs::remove(target, error) && error)
        return platform::from_error_code(error).with_path(target);
    fs::path temp = target;
    temp += "." + std::to_string(platform::current_process_id()) + ".tmp";
    auto file = platform::OutputFile::create(temp);
    if (!file) return file.error();
    return std::unique_ptr<ReportFile>(
        std::make_unique<PlacedFile>(std::move(file).value(), std::move(temp), target));
}

class PlatformHost final : public Host {
public:
    platform::Status write(OutStream stream, std::string_view bytes) override {
        return platform::write_stream(to_platform(stream), bytes);
    }
    bool is_console(OutStream stream) override { return platform::is_console(to_platform(stream)); }
    std::optional<std::string> env(const char* name) override {
        auto value = platform::env_native(name);
        if (!value) return std::nullopt;
        return platform::native_to_utf8_lossy(*value);
    }
    unsigned available_parallelism() override { return platform::available_parallelism(); }
    std::uint64_t current_thread_id() override { return platform::current_thread_id(); }
    void set_current_thread_name(std::string_view name) override {
        platform::set_current_thread_name(name);
    }
    std::string capture_backtrace() override { return platform::capture_backtrace(); }
    Clock::time_point now() override { return Clock::now(); }
    std::chrono::system_clock::time_point wall_clock() override {
        return std::chrono::system_clock::now();
    }
    std::string host_name() override { return platform::host_name(); }
    platform::Result<std::thread> spawn(std::function<void()> body) override {
        return platform::start_thread(std::move(body));
    }
    platform::Result<std::unique_ptr<LineFile>> create_line_file(const std::string& path) override {
        auto file = platform::OutputFile::create(platform::path_from_utf8(path));
        if (!file) return file.error();
        return std::unique_ptr<LineFile>(std::make_unique<FileLines>(std::move(file).value()));
    }
    platform::Result<std::unique_ptr<ReportFile>> create_report_file(const std::string& path) override {
        return create_placed_file(platform::path_from_utf8(path));
    }
    platform::Status begin_interrupt_watch(platform::InterruptActions actions) override {
        auto started = platform::InterruptWatch::start(std::move(actions));
        if (!started) return started.error();
        watch_.emplace(std::move(started).value());
        return platform::ok_status();
    }
    void end_interrupt_watch() override { watch_.reset(); }

private:
    std::optional<platform::InterruptWatch> watch_;
};

}  // namespace

Host& platform_host() {
    static PlatformHost host;
    return host;
}

}  // namespace harness
