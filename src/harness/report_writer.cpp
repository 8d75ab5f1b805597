#include "report_writer.hpp"

#include <mutex>

#include "console_lock.hpp"

namespace harness {

void ReportWriter::write(std::string_view bytes) {
    if (error_ || bytes.empty()) return;
    std::lock_guard lock(console_mutex());
    platform::Status written = host_.write(OutStream::out, bytes);
    if (!written) error_ = written.error();
}

void ReportWriter::fail(platform::Error error) {
    if (!error_) error_ = std::move(error);
}

platform::Status ReportWriter::status() const {
    if (error_) return *error_;
    return platform::ok_status();
}

}  // namespace harness
