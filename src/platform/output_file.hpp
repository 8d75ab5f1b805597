#pragma once
// A file written from the start in pieces, each write reporting its own error
// (the runner's log is appended to as results arrive).

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "error.hpp"

namespace platform {

class OutputFile {
public:
    // Creates the file, or empties an existing one.
    [[nodiscard]] static Result<OutputFile> create(const std::filesystem::path& path);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Writes all of `bytes`, straight through to the system.
    [[nodiscard]] Status write(std::string_view bytes);
    // Closes now, so that an error of the close itself is seen.
    [[nodiscard]] Status close();

private:
    // -1 is no descriptor on POSIX and INVALID_HANDLE_VALUE on Windows.
    static constexpr std::intptr_t closed = -1;
    explicit OutputFile(std::intptr_t native) : native_(native) {}
    std::intptr_t native_;  // a descriptor, or a HANDLE
};

}  // namespace platform
