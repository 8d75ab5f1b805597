#include "harness/report/report_writer.hpp"

#include <mutex>

#include "harness/base/console_lock.hpp"

namespace harness {

platform::Status ReportWriter::write_out(std::string_view bytes) {
    std::lock_guard lock(console_mutex());
    return host_->write(OutStream::out, bytes);
}

void ReportWriter::write(std::string_view bytes) {
    if (error_ || bytes.empty()) return;
    platform::Status written = file_ ? file_->write(bytes) : write_out(bytes);
    if (!written) error_ = written.error();
}

platform::Status ReportWriter::status() const {
    if (error_) return *error_;
    return platform::ok_status();
}

}  // namespace harness
