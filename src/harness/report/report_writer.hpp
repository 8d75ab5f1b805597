#pragma once
// Every write of a report goes through here, to standard output or to a
// file. The first failed write is kept and nothing more is written after it:
// the run then ends with that error.

#include <optional>
#include <string_view>

#include "harness/base/host.hpp"
#include "platform/base/error.hpp"

namespace harness {

class ReportWriter {
public:
    // Standard output.
    explicit ReportWriter(Host& host) : host_(&host) {}
    explicit ReportWriter(LineFile& file) : file_(&file) {}
    void write(std::string_view bytes);
    // Ok, or the first error met.
    [[nodiscard]] platform::Status status() const;
    bool failed() const { return error_.has_value(); }

private:
    [[nodiscard]] platform::Status write_out(std::string_view bytes);

    Host* host_ = nullptr;
    LineFile* file_ = nullptr;
    std::optional<platform::Error> error_;
};

}  // namespace harness
