#include "platform/process/captured_stream.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <system_error>

#include "platform/system/console.hpp"
#include "platform/text/text.hpp"

namespace platform {
namespace {

std::uint64_t next_capture_id() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// The error of a file stream that failed: errno where the library left one.
Error spill_error(const std::filesystem::path& path, std::string_view what) {
    const int code = errno;
    if (code != 0) return os_error(code, path);
    return custom_error(ErrorKind::other, std::string(what), path);
}

}  // namespace

SpillFolder::~SpillFolder() {
    std::lock_guard lock(mutex_);
    if (!dir_) return;
    const std::string shown = path_to_utf8(dir_->path());
    if (const Status removed = dir_->remove(); !removed)
        (void)write_stream(Stream::err, "note: the folder of runs' output \"" + shown +
                                            "\" could not be removed: " + removed.error().display() + "\n");
}

Result<std::filesystem::path> SpillFolder::new_file() {
    std::lock_guard lock(mutex_);
    if (!dir_) {
        std::optional<LiveFolder> live;
        const auto listed = [&](const std::filesystem::path& path) -> Status {
            auto made = LiveFolder::create(path);
            if (!made) return made.error();
            live.emplace(std::move(made).value());
            // What the tools wrote is for this user alone, before any of it is in there.
            std::error_code ec;
            std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
            if (!ec) return ok_status();
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            live.reset();
            return from_error_code(ec, path);
        };
        auto dir = TempDir::create_in(base_, random_temp_name, listed);
        if (!dir) return dir.error();
        dir_.emplace(std::move(dir).value());
        live_ = std::move(live);
    }
    return dir_->path() / ("stream-" + std::to_string(++files_));
}

std::optional<std::filesystem::path> SpillFolder::made() const {
    std::lock_guard lock(mutex_);
    if (!dir_) return std::nullopt;
    return dir_->path();
}

// The file a stream went on in, read and written under one lock, as copies
// of a stream may be read on more than one thread.
struct CapturedStream::Spill {
    std::filesystem::path path;
    std::fstream file;
    std::mutex mutex;
    // Keeps the folder while the file is in it.
    std::shared_ptr<SpillFolder> folder;

    ~Spill() {
        file.close();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }

    Status write(std::string_view bytes) {
        std::lock_guard lock(mutex);
        file.seekp(0, std::ios::end);
        errno = 0;
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file.flush();
        if (!file) return spill_error(path, "could not write the file");
        return ok_status();
    }

    Status read(std::uint64_t offset, char* into, std::size_t count) {
        std::lock_guard lock(mutex);
        file.clear();
        errno = 0;
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(into, static_cast<std::streamsize>(count));
        if (file.gcount() != static_cast<std::streamsize>(count)) {
            file.clear();
            return spill_error(path, "the file ended before the stream did");
        }
        return ok_status();
    }
};

CapturedStream::CapturedStream() : id_(next_capture_id()) {}

CapturedStream::CapturedStream(std::string bytes)
    : held_(std::move(bytes)), size_(held_.size()), id_(next_capture_id()) {}

CapturedStream::CapturedStream(std::shared_ptr<SpillFolder> folder)
    : folder_(std::move(folder)), id_(next_capture_id()) {}

Status CapturedStream::append(std::string_view bytes) {
    if (!spill_ && (!folder_ || held_.size() + bytes.size() <= spill_threshold)) {
        held_.append(bytes);
        size_ += bytes.size();
        return ok_status();
    }
    if (!spill_) {
        auto path = folder_->new_file();
        if (!path) return path.error();
        auto spill = std::make_shared<Spill>();
        spill->path = std::move(path).value();
        spill->folder = folder_;
        errno = 0;
        spill->file.open(spill->path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
        if (!spill->file.is_open()) return spill_error(spill->path, "could not make the file");
        if (Status moved = spill->write(held_); !moved) return moved;
        spill_ = std::move(spill);
        std::string().swap(held_);
    }
    if (Status written = spill_->write(bytes); !written) return written;
    size_ += bytes.size();
    return ok_status();
}

std::optional<std::filesystem::path> CapturedStream::file() const {
    if (!spill_) return std::nullopt;
    return spill_->path;
}

std::optional<std::string_view> CapturedStream::held() const {
    if (spill_) return std::nullopt;
    return std::string_view(held_);
}

Result<std::string> CapturedStream::read(std::uint64_t offset, std::size_t count) const {
    if (offset >= size_) return std::string();
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
    if (!spill_) return held_.substr(static_cast<std::size_t>(offset), count);
    std::string bytes(count, '\0');
    if (Status read = spill_->read(offset, bytes.data(), count); !read) return read.error();
    return bytes;
}

Status CapturedStream::each_chunk(const std::function<bool(std::string_view)>& take, std::uint64_t offset) const {
    if (!spill_) {
        if (offset < size_) (void)take(std::string_view(held_).substr(static_cast<std::size_t>(offset)));
        return ok_status();
    }
    std::string chunk(stream_chunk, '\0');
    while (offset < size_) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(stream_chunk, size_ - offset));
        if (Status read = spill_->read(offset, chunk.data(), count); !read) return read;
        if (!take(std::string_view(chunk.data(), count))) break;
        offset += count;
    }
    return ok_status();
}

Result<std::string> CapturedStream::whole() const {
    if (!spill_) return held_;
    return read(0, static_cast<std::size_t>(size_));
}

Result<bool> CapturedStream::equals(std::string_view bytes) const {
    if (size_ != bytes.size()) return false;
    bool same = true;
    std::size_t at = 0;
    const Status read = each_chunk([&](std::string_view chunk) {
        same = bytes.substr(at, chunk.size()) == chunk;
        at += chunk.size();
        return same;
    });
    if (!read) return read.error();
    return same;
}

Result<bool> CapturedStream::contains(std::string_view token) const {
    if (!spill_) return held_.find(token) != std::string::npos;
    if (token.empty()) return true;
    // Each chunk is searched after the end of the one before it, so that a
    // token across their border is found.
    std::string window;
    bool found = false;
    const Status read = each_chunk([&](std::string_view chunk) {
        window.append(chunk);
        found = window.find(token) != std::string::npos;
        window.erase(0, window.size() - std::min(window.size(), token.size() - 1));
        return !found;
    });
    if (!read) return read.error();
    return found;
}

std::string CapturedStream::text() const {
    auto bytes = whole();
    if (!bytes) throw std::runtime_error("a captured stream could not be read: " + bytes.error().diagnostic());
    return std::move(bytes).value();
}

bool operator==(const CapturedStream& stream, std::string_view bytes) {
    const auto same = stream.equals(bytes);
    return same && same.value();
}

std::ostream& operator<<(std::ostream& out, const CapturedStream& stream) {
    if (const auto held = stream.held()) return out << *held;
    return out << "(" << stream.size() << " bytes in " << path_to_utf8(*stream.file()) << ")";
}

}  // namespace platform
