#pragma once
// A file written from the start in pieces, each write reporting its own error
// (the runner's log is appended to as results arrive).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/fs/live_folders.hpp"

#include "platform/base/error.hpp"
#include "platform/base/unique_handle.hpp"

namespace platform {

class OutputFile {
public:
    // Creates the file, or empties an existing one.
    [[nodiscard]] static Result<OutputFile> create(const std::filesystem::path& path);
    // The same for a name the user gave, where a device or a pipe may be:
    // it is opened as it is, and a named pipe is not waited on (one that no
    // process reads is an error at once). Our own files need not pay for that.
    [[nodiscard]] static Result<OutputFile> create_named(const std::filesystem::path& path);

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

// A file that appears whole under its name or not at all (a build system
// reads its absence as "the run never finished"): written under a temporary
// name beside it, made only when the first bytes come, and renamed over the
// name by commit(); dropped uncommitted, it leaves nothing. When the name is
// a link, the file the link leads to is the one replaced, so the link stays.
class PlacedFile {
public:
    // Takes away what is at `path` now, a file an earlier run left, so that
    // it cannot pass for this run's: the file, or the one a link there leads
    // to. A name that is neither a file nor missing (a device such as
    // /dev/stdout, a pipe) is opened at once and written straight through;
    // a named pipe that no process reads is refused, not waited for.
    [[nodiscard]] static Result<PlacedFile> prepare(const std::filesystem::path& path);
    PlacedFile(PlacedFile&& other) noexcept;
    PlacedFile& operator=(PlacedFile&&) = delete;
    ~PlacedFile();

    // The first write makes the temporary file, `<file>.<process id>.tmp`.
    [[nodiscard]] Status write(std::string_view bytes);
    // Closes the file and gives it its name (an empty one when nothing was written).
    [[nodiscard]] Status commit();

    // Where the bytes go until commit(); empty when they go straight through.
    const std::filesystem::path& temporary() const { return temp_; }

private:
    PlacedFile() = default;
    [[nodiscard]] Status open_temporary();

    std::optional<OutputFile> file_;
    std::filesystem::path temp_, target_;
    // A second interrupt ends the process at once: the temporary goes with the homes.
    std::optional<LiveFolder> live_;
    bool done_ = false;
};

}  // namespace platform
