#include "platform/fs/temp_dir.hpp"

#include <atomic>
#include <cstdint>
#include <random>

#include "platform/fs/files.hpp"
#include "platform/fs/remove_tree.hpp"
#include "platform/text/text.hpp"

namespace platform {

namespace {

// SplitMix64: every state gives a well-mixed word, and a thread's generator
// is ready at once (a Mersenne Twister seeded through seed_seq costs
// thousands of steps before its first name).
std::uint64_t split_mix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

}  // namespace

std::string random_temp_name() {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The entropy source is read once per process (it costs tens of
    // microseconds); each thread then starts its own generator from that word
    // and a thread number of its own, so threads starting at the same moment
    // still draw different names.
    static const std::uint64_t process_seed = [] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) | device();
    }();
    static std::atomic<std::uint64_t> threads_seeded{0};
    thread_local std::uint64_t state = [] {
        std::uint64_t mixed = threads_seeded.fetch_add(1, std::memory_order_relaxed);
        return process_seed ^ split_mix(mixed);
    }();
    // Six letters from one word: 62^6 is far below 2^64, so the bias is nil.
    std::uint64_t word = split_mix(state);
    std::string name = ".tmp";
    for (int i = 0; i < 6; ++i) {
        name += alphabet[word % alphabet.size()];
        word /= alphabet.size();
    }
    return name;
}

Status detail::check_with_folder(const std::filesystem::path& base) {
    auto probe = TempDir::create_in(base);
    if (!probe) return probe.error();
    // A folder left behind is named: the error's own path is not shown.
    const std::string made = path_to_utf8(probe.value().path());
    Status removed = probe.value().remove();
    if (removed) return removed;
    const Error& error = removed.error();
    return Error(error.kind(), error.os_code(),
                 "the folder \"" + made + "\", made to check, could not be removed: " + error.message(), error.path());
}

Result<std::filesystem::path> detail::absolute_base(std::filesystem::path base) {
    if (base.is_absolute()) return base;
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (ec) return from_error_code(ec);
    return cwd / base;
}

Result<TempDir> TempDir::create(const MakeFolder& make) {
    auto base = system_temp_dir();
    if (!base) return base.error();
    return create_in(base.value(), random_temp_name, make);
}

Result<TempDir> TempDir::create_in(const std::filesystem::path& base, const NameSource& names,
                                   const MakeFolder& make) {
    for (int attempt = 0; attempt < temp_dir_attempts; ++attempt) {
        std::filesystem::path candidate = base / names();
        Status made = make(candidate);
        if (made) return TempDir(std::move(candidate));
        if (made.error().kind() != ErrorKind::already_exists) return made.error();
    }
    return custom_error(ErrorKind::already_exists, "too many temporary files exist", base);
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

TempDir::~TempDir() { release(); }

Status TempDir::remove() {
    const std::filesystem::path path = std::move(path_);
    path_.clear();
    return path.empty() ? ok_status() : remove_tree(path);
}

void TempDir::release() {
    if (!path_.empty()) remove_tree_quietly(path_);
    path_.clear();
}

}  // namespace platform
