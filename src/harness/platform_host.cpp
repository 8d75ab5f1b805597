// The runner's host on the real process.
#include <optional>

#include "harness/base/host.hpp"
#include "platform/base/thread.hpp"
#include "platform/fs/files.hpp"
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

// The report file as the platform places it: whole under its name, or absent.
class PlacedReport final : public ReportFile {
public:
    explicit PlacedReport(platform::PlacedFile file) : file_(std::move(file)) {}
    platform::Status write(std::string_view bytes) override { return file_.write(bytes); }
    platform::Status commit() override { return file_.commit(); }

private:
    platform::PlacedFile file_;
};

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
        auto file = platform::OutputFile::create_named(platform::path_from_utf8(path));
        if (!file) return file.error();
        return std::unique_ptr<LineFile>(std::make_unique<FileLines>(std::move(file).value()));
    }
    platform::Result<std::unique_ptr<ReportFile>> create_report_file(const std::string& path) override {
        auto placed = platform::PlacedFile::prepare(platform::path_from_utf8(path));
        if (!placed) return placed.error();
        return std::unique_ptr<ReportFile>(std::make_unique<PlacedReport>(std::move(placed).value()));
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
