#pragma once
// Everything the runner needs from the process around it, behind one seam so
// that whole runs can be driven in-process with fake streams, environment,
// clock and thread creation. Pure computations (text decoding, escaping) are
// called directly: they need no seam.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/base/error.hpp"
#include "platform/interrupt/interrupt.hpp"

namespace harness {

enum class OutStream { out, err };

// A file the runner appends lines to (the --logfile log).
class LineFile {
public:
    virtual ~LineFile() = default;
    [[nodiscard]] virtual platform::Status write(std::string_view bytes) = 0;
};

// A report file that appears whole or not at all (a build system reads its
// absence as "the run never finished"): written under a temporary name beside
// it, put in place by commit(), and discarded when dropped uncommitted.
class ReportFile : public LineFile {
public:
    // Closes the file and gives it its name.
    [[nodiscard]] virtual platform::Status commit() = 0;
};

class Host {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~Host() = default;

    // Writes all of `bytes`.
    [[nodiscard]] virtual platform::Status write(OutStream stream, std::string_view bytes) = 0;
    virtual bool is_console(OutStream stream) = 0;
    // The variable's value as UTF-8 (lossy); nothing when it is not set.
    virtual std::optional<std::string> env(const char* name) = 0;
    // 0 when unknown.
    virtual unsigned available_parallelism() = 0;

    virtual std::uint64_t current_thread_id() = 0;
    virtual void set_current_thread_name(std::string_view name) = 0;
    virtual std::string capture_backtrace() = 0;

    // The time that reports show (elapsed and per-test times).
    virtual Clock::time_point now() = 0;
    // The calendar time, for the moment a report says a run started.
    virtual std::chrono::system_clock::time_point wall_clock() = 0;
    // The machine's name, for reports that say where they were made.
    virtual std::string host_name() = 0;

    // Starts `body` on a new thread; a would_block error means only that no
    // thread can be had for now.
    [[nodiscard]] virtual platform::Result<std::thread> spawn(std::function<void()> body) = 0;

    // Creates (or empties) the file.
    [[nodiscard]] virtual platform::Result<std::unique_ptr<LineFile>> create_line_file(
        const std::string& path) = 0;

    // Removes what is at `path` now (a file left by an earlier run) and starts
    // the file that commit() puts there.
    [[nodiscard]] virtual platform::Result<std::unique_ptr<ReportFile>> create_report_file(
        const std::string& path) = 0;

    // Interrupts of the process while the run lasts (Ctrl-C and the like); see
    // platform::InterruptWatch. A host that never sees one needs neither.
    [[nodiscard]] virtual platform::Status begin_interrupt_watch(platform::InterruptActions) {
        return platform::ok_status();
    }
    virtual void end_interrupt_watch() {}
};

// The host backed by the real process (console, environment, threads).
Host& platform_host();

}  // namespace harness
