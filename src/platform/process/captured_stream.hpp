#pragma once
// One output stream of a run, kept whole: in memory while it is small, and
// past spill_threshold in a file of a spill folder, so that a tool that
// floods its streams costs the suite a bounded amount of memory. Nothing
// hands out a part of a stream as if it were all of it: a stream is read
// whole, in chunks, or a slice at a time, each read saying when it failed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/error.hpp"
#include "platform/fs/live_folders.hpp"
#include "platform/fs/temp_dir.hpp"

namespace platform {

// Bytes of one stream held in memory; past them it goes on in a file.
inline constexpr std::size_t spill_threshold = 4 << 20;
// Bytes a chunked read of a spilled stream holds at a time.
inline constexpr std::size_t stream_chunk = 1 << 20;

// A folder for the streams that pass the threshold, made in `base` when the
// first of them does (listed as live, so that a process ending at once
// removes it too) and removed when the last stream that uses it is gone.
class SpillFolder {
public:
    explicit SpillFolder(std::filesystem::path base) : base_(std::move(base)) {}
    ~SpillFolder();
    SpillFolder(const SpillFolder&) = delete;
    SpillFolder& operator=(const SpillFolder&) = delete;
    // The path of a new file in the folder, made now; the folder too, the first time.
    Result<std::filesystem::path> new_file();
    // The folder, once made.
    std::optional<std::filesystem::path> made() const;

private:
    std::filesystem::path base_;
    mutable std::mutex mutex_;
    std::optional<LiveFolder> live_;
    std::optional<TempDir> dir_;
    std::uint64_t files_ = 0;
};

class CapturedStream {
public:
    // An empty stream held in memory.
    CapturedStream();
    // A stream of these bytes, held in memory.
    explicit CapturedStream(std::string bytes);
    // An empty stream that goes on in a file of `folder` once it passes the
    // threshold; without a folder it stays in memory whatever its size.
    explicit CapturedStream(std::shared_ptr<SpillFolder> folder);

    // Adds bytes at the end. An error when the file could not be made or
    // written: the stream is then not whole.
    Status append(std::string_view bytes);

    std::uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Whether it went on in a file.
    bool spilled() const { return spill_ != nullptr; }
    // The file it went on in.
    std::optional<std::filesystem::path> file() const;
    // The whole stream, when it is held in memory; nothing when it spilled.
    std::optional<std::string_view> held() const;

    // Bytes [offset, offset + count), fewer only where the stream ends.
    Result<std::string> read(std::uint64_t offset, std::size_t count) const;
    // Hands the stream from `offset` on to `take` in order, in chunks of at
    // most stream_chunk bytes (held: in one piece), until `take` gives false.
    Status each_chunk(const std::function<bool(std::string_view)>& take, std::uint64_t offset = 0) const;
    // All of it in memory, however large: for what needs it whole.
    Result<std::string> whole() const;
    Result<bool> equals(std::string_view bytes) const;
    Result<bool> contains(std::string_view token) const;

    // Tells one capture from another: copies of a stream share it.
    std::uint64_t id() const { return id_; }

    // For tests: the whole stream; throws std::runtime_error when a spilled
    // one cannot be read.
    std::string text() const;

private:
    struct Spill;
    std::string held_;
    std::shared_ptr<Spill> spill_;  // shared by copies; the file goes with the last
    std::shared_ptr<SpillFolder> folder_;
    std::uint64_t size_ = 0;
    std::uint64_t id_ = 0;
};

// For tests: a stream that cannot be read equals nothing.
bool operator==(const CapturedStream& stream, std::string_view bytes);
// For test messages: a held stream as it is, a spilled one by its size and file.
std::ostream& operator<<(std::ostream& out, const CapturedStream& stream);

}  // namespace platform
