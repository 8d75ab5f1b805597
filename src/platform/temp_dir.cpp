/*
 * Makes directories under fresh names and ties each one's lifetime to the TempDir that owns it.
 * create looks up the system's folder and passes it to create_in, which draws names until an
 * exclusive creation succeeds. path_ is the whole state of a TempDir: while it is not empty, the
 * destructor and move assignment remove that tree.
 */
#include "temp_dir.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <random>

#include "fs.hpp"

namespace platform {

std::string random_temp_name() {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The entropy source is read once per process (it costs tens of
    // microseconds); each thread then seeds its own generator from those words
    // and a thread number of its own, so threads starting at the same moment
    // still draw different names.
    static const std::array<std::uint32_t, 4> process_seed = [] {
        std::random_device device;
        return std::array<std::uint32_t, 4>{device(), device(), device(), device()};
    }();
    static std::atomic<std::uint32_t> threads_seeded{0};
    thread_local std::mt19937_64 generator = [] {
        const std::uint32_t thread_number = threads_seeded.fetch_add(1, std::memory_order_relaxed);
        std::seed_seq seed{process_seed[0], process_seed[1], process_seed[2], process_seed[3],
                           thread_number};
        return std::mt19937_64(seed);
    }();
    // Both bounds are inclusive, hence the size less one.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string name = ".tmp";
    // Six draws from 62 characters give 62^6, about 57 billion names.
    for (int i = 0; i < 6; ++i) name += alphabet[pick(generator)];
    return name;
}

Result<std::filesystem::path> detail::absolute_base(std::filesystem::path base) {
    if (base.is_absolute()) return base;
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (ec) return from_error_code(ec);
    return cwd / base;
}

Result<TempDir> TempDir::create() {
    auto base = system_temp_dir();
    if (!base) return base.error();
    return create_in(base.value());
}

Result<TempDir> TempDir::create_in(const std::filesystem::path& base, const NameSource& names) {
    for (int attempt = 0; attempt < temp_dir_attempts; ++attempt) {
        std::filesystem::path candidate = base / names();
        Status made = create_dir_exclusive(candidate);
        if (made) return TempDir(std::move(candidate));
        // Only a taken name is worth another draw; other failures go to the caller at once.
        if (made.error().kind != ErrorKind::already_exists) return made.error();
    }
    Error e = custom_error(ErrorKind::already_exists, "too many temporary files exist");
    return e.with_path(base);
}

// A moved-from path has an unspecified value, so it is cleared; otherwise both objects could
// remove the same tree.
TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        // The directory held so far is removed before the new one is taken over.
        release();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

TempDir::~TempDir() { release(); }

void TempDir::release() {
    if (!path_.empty()) remove_tree_quietly(path_);
    path_.clear();
}

}  // namespace platform
