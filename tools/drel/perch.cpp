#include "perch.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include "sys.hpp"

namespace fs = std::filesystem;

namespace drel {
namespace {

constexpr const char* ready_name = "ready";
constexpr const char* session_name = "session";
constexpr const char* inbox_name = "inbox";
constexpr const char* message_ext = ".msg";
constexpr const char* part_ext = ".part";

bool is_id_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '_';
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Windows opens a device instead of a file for these names, whatever the folder.
bool is_device_name(std::string_view id) {
    std::string low;
    for (char c : id) low.push_back(lower(c));
    static constexpr std::array<std::string_view, 4> plain = {"con", "prn", "aux", "nul"};
    if (std::find(plain.begin(), plain.end(), low) != plain.end()) return true;
    return low.size() == 4 && (low.starts_with("com") || low.starts_with("lpt")) &&
           low[3] >= '0' && low[3] <= '9';
}

// 128 random bits as hex; concurrent deliveries must never pick the same name.
std::string unique_token() {
    thread_local std::mt19937_64 gen = [] {
        std::random_device rd;
        const auto now = static_cast<std::uint64_t>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count());
        std::seed_seq seq{rd(), rd(), rd(), rd(), static_cast<std::uint32_t>(now),
                          static_cast<std::uint32_t>(now >> 32)};
        return std::mt19937_64(seq);
    }();
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (int word = 0; word < 2; ++word) {
        std::uint64_t v = gen();
        for (int i = 0; i < 16; ++i, v >>= 4) out.push_back(hex[v & 0xF]);
    }
    return out;
}

void write_file(const fs::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out) {
        throw fs::filesystem_error("cannot write file", path,
                                   std::make_error_code(std::errc::io_error));
    }
}

void touch(const fs::path& path) {
    if (!fs::exists(path)) write_file(path, {});
}

}  // namespace

bool is_valid_id(std::string_view id) {
    if (id.empty() || id.size() > max_id_length) return false;
    if (id.front() == '-' || id.front() == '_') return false;
    if (!std::all_of(id.begin(), id.end(), is_id_char)) return false;
    return !is_device_name(id);
}

Store::Store(fs::path home) : qorm_(std::move(home) / "qorm") {}

fs::path Store::perch(const std::string& id) const {
    if (!is_valid_id(id)) throw std::invalid_argument("invalid id");
    return qorm_ / id;
}

std::vector<std::string> Store::perch_ids() const {
    std::vector<std::string> ids;
    std::error_code ec;
    if (!fs::is_directory(qorm_, ec)) return ids;
    for (const auto& entry : fs::directory_iterator(qorm_)) {
        // Anything that is not a perch drel could have made is left alone.
        const std::string name = sys::to_utf8(entry.path().filename());
        if (is_valid_id(name) && entry.is_directory()) ids.push_back(name);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

void Store::setup(const std::string& id) {
    const fs::path dir = perch(id);
    fs::create_directories(dir / inbox_name);
    touch(dir / session_name);
    touch(dir / ready_name);
}

bool Store::deliver(const std::string& target, const std::string& sender, std::string_view message) {
    const fs::path inbox = perch(target) / inbox_name;
    if (!fs::is_directory(perch(target))) return false;
    fs::create_directories(inbox);

    std::string content = "from: " + sender + "\n\n";
    content.append(message);

    // The time prefix keeps the inbox in arrival order.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::string stamp = std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    stamp.insert(0, stamp.size() < 20 ? 20 - stamp.size() : 0, '0');
    const std::string token = unique_token();
    const fs::path part = inbox / (token + part_ext);
    const fs::path final_path = inbox / (stamp + "-" + token + message_ext);

    // Readers look only at *.msg files, which appear whole through the rename.
    try {
        write_file(part, content);
        fs::rename(part, final_path);
    } catch (...) {
        std::error_code ignored;
        fs::remove(part, ignored);
        throw;
    }
    return true;
}

void Store::stop(const std::string& id) {
    const fs::path dir = perch(id);
    fs::remove(dir / ready_name);
    fs::remove(dir / session_name);
}

std::vector<std::string> Store::stop_all() {
    std::vector<std::string> ids = perch_ids();
    for (const auto& id : ids) stop(id);
    return ids;
}

std::vector<Listener> Store::listeners() const {
    std::vector<Listener> out;
    for (const auto& id : perch_ids()) {
        Listener l{id, fs::exists(perch(id) / ready_name), 0};
        const fs::path inbox = perch(id) / inbox_name;
        std::error_code ec;
        if (fs::is_directory(inbox, ec)) {
            for (const auto& entry : fs::directory_iterator(inbox)) {
                if (entry.path().extension() == message_ext && entry.is_regular_file()) ++l.pending;
            }
        }
        out.push_back(std::move(l));
    }
    return out;
}

std::vector<std::string> Store::resume_session() {
    std::vector<std::string> resumed;
    for (const auto& id : perch_ids()) {
        const fs::path dir = perch(id);
        if (fs::exists(dir / session_name) && !fs::exists(dir / ready_name)) {
            touch(dir / ready_name);
            resumed.push_back(id);
        }
    }
    return resumed;
}

std::vector<std::string> Store::suspend_session() {
    std::vector<std::string> suspended;
    for (const auto& id : perch_ids()) {
        const fs::path dir = perch(id);
        if (fs::exists(dir / session_name) && fs::remove(dir / ready_name)) suspended.push_back(id);
    }
    return suspended;
}

std::size_t Store::remove_stale_parts(std::chrono::seconds max_age) {
    std::size_t removed = 0;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& id : perch_ids()) {
        const fs::path inbox = perch(id) / inbox_name;
        std::error_code ec;
        if (!fs::is_directory(inbox, ec)) continue;
        std::vector<fs::path> stale;
        for (const auto& entry : fs::directory_iterator(inbox)) {
            if (entry.path().extension() == part_ext && is_stale_part(entry.path(), now, max_age))
                stale.push_back(entry.path());
        }
        for (const auto& path : stale) removed += fs::remove(path, ec) ? 1 : 0;
    }
    return removed;
}

bool is_stale_part(const fs::path& path, fs::file_time_type now, std::chrono::seconds max_age) {
    // A delivery renames its part file into place while we look: a file that
    // is gone, or cannot be examined, is nobody's leftover.
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) return false;
    const auto written = fs::last_write_time(path, ec);
    return !ec && now - written > max_age;
}

}  // namespace drel
