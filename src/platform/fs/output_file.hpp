#pragma once
// A file written from the start in pieces, each write reporting its own error
// (the runner's log is appended to as results arrive).

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/base/error.hpp"
#include "platform/base/unique_handle.hpp"

namespace platform {

class OutputFile {
public:
    // Creates the file, or empties an existing one.
    [[nodiscard]] static Result<OutputFile> create(const std::filesystem::path& path);

    // Writes all of `bytes`, straight through to the system.
    [[nodiscard]] Status write(std::string_view bytes);
    // Closes now, so that an error of the close itself is seen.
    [[nodiscard]] Status close() { return file_.close(); }

private:
    // A descriptor on POSIX, a HANDLE on Windows, held as an integer so that
    // this header needs neither system's headers. -1 is no descriptor, and
    // INVALID_HANDLE_VALUE.
    struct NativeFile {
        using type = std::intptr_t;
        static constexpr type invalid() { return -1; }
        static bool valid(type file) { return file != -1; }
        static bool close(type file);
    };
    explicit OutputFile(std::intptr_t native) : file_(native) {}
    UniqueHandle<NativeFile> file_;
};

}  // namespace platform
