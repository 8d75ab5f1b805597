#include "platform/fs/output_file.hpp"

#include "platform/system/system.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Where a name leads: through every link to the entry that is not one (or
// that does not exist). Links that loop end where the count runs out, and
// the system's own error comes from there.
fs::path through_links(fs::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
        fs::path next = fs::read_symlink(path, error);
        if (error) return path;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

}  // namespace

Result<PlacedFile> PlacedFile::prepare(const fs::path& path) {
    PlacedFile placed;
    std::error_code error;
    // Judged by what the name leads to: /dev/stdout is a link to a link to
    // a pipe that has no path of its own.
    if (const fs::file_status led_to = fs::status(path, error); fs::exists(led_to) && !fs::is_regular_file(led_to)) {
        auto file = OutputFile::create_named(path);
        if (!file) return file.error();
        placed.file_.emplace(std::move(file).value());
        return placed;
    }
    placed.target_ = through_links(path);
    if (fs::exists(fs::symlink_status(placed.target_, error)) && !fs::remove(placed.target_, error) && error)
        return from_error_code(error, placed.target_);
    return placed;
}

Status PlacedFile::open_temporary() {
    temp_ = target_;
    temp_ += "." + std::to_string(current_process_id()) + ".tmp";
    // Listed before it exists: a process that ends at once meanwhile leaves none.
    live_.emplace(temp_);
    auto file = OutputFile::create(temp_);
    if (!file) return file.error();
    file_.emplace(std::move(file).value());
    return ok_status();
}

Status PlacedFile::write(std::string_view bytes) {
    if (!file_)
        if (Status opened = open_temporary(); !opened) return opened;
    return file_->write(bytes);
}

Status PlacedFile::commit() {
    if (!file_)
        if (Status opened = open_temporary(); !opened) return opened;
    done_ = true;
    if (Status closed = file_->close(); !closed) return closed;
    if (temp_.empty()) return ok_status();
    std::error_code error;
    fs::rename(temp_, target_, error);
    if (error) return from_error_code(error, target_);
    live_.reset();
    return ok_status();
}

PlacedFile::PlacedFile(PlacedFile&& other) noexcept
    : file_(std::move(other.file_)),
      temp_(std::move(other.temp_)),
      target_(std::move(other.target_)),
      live_(std::move(other.live_)),
      done_(other.done_) {
    other.file_.reset();
    other.temp_.clear();
    other.live_.reset();
}

PlacedFile::~PlacedFile() {
    if (temp_.empty() || (done_ && !live_)) return;
    if (file_) (void)file_->close();
    std::error_code ignored;
    fs::remove(temp_, ignored);
}

}  // namespace platform
