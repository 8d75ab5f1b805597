// drel's id checks on any id: the check agrees with an oracle written from
// the id grammar, a valid id names exactly one folder right under the perch
// root, and whatever ids the store is given, nothing appears outside its home.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "perch.hpp"
#include "platform/fs/files.hpp"
#include "platform/fs/remove_tree.hpp"
#include "platform/fs/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

// This process's scratch folder, a fresh temporary folder: `home` inside it
// is the store's home, and nothing else may ever appear in it. It goes when
// the process exits normally (libFuzzer's end of a timed run included) and
// before a failed check aborts.
platform::TempDir& scratch() {
    static platform::TempDir dir = [] {
        auto made = platform::TempDir::create();
        if (!made) {
            std::fprintf(stderr, "drel_id_fuzz: no scratch folder: %s\n", made.error().diagnostic().c_str());
            std::abort();
        }
        fs::create_directories(made.value().path() / "home");
        return std::move(made).value();
    }();
    return dir;
}

const fs::path& root() { return scratch().path(); }

void check(bool ok) {
    if (ok) return;
    platform::remove_tree_quietly(scratch().path());
    std::abort();
}

bool oracle(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && c != '-' && c != '_') return false;
    }
    if (id.front() == '-' || id.front() == '_') return false;
    std::string low;
    for (char c : id) low.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    if (low == "con" || low == "prn" || low == "aux" || low == "nul") return false;
    if (low.size() == 4 && (low.starts_with("com") || low.starts_with("lpt")) && low[3] >= '0' &&
        low[3] <= '9')
        return false;
    return true;
}

void nothing_outside_home() {
    for (const auto& entry : fs::directory_iterator(root())) check(entry.path().filename() == "home");
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root() / "home", ec);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path rel = it->path().lexically_relative(root() / "home");
        check(!rel.empty() && *rel.begin() != "..");
        if (it.depth() >= 1) {
            // Below qorm/ only folders named by valid ids.
            check(*rel.begin() == "qorm");
            check(drel::is_valid_id(std::next(rel.begin())->string()));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    // target NUL sender NUL message
    const std::size_t a = input.find('\0');
    const std::string target = input.substr(0, a);
    const std::size_t b = a == std::string::npos ? a : input.find('\0', a + 1);
    const std::string sender = a == std::string::npos ? "" : input.substr(a + 1, b - a - 1);
    const std::string message = b == std::string::npos ? "" : input.substr(b + 1);

    const bool valid = drel::is_valid_id(target);
    check(valid == oracle(target));
    if (valid) {
        const fs::path qorm = root() / "home" / "qorm";
        const fs::path perch = (qorm / target).lexically_normal();
        check(perch.parent_path() == qorm && perch.filename() == fs::path(target));
    }

    drel::Store store(root() / "home");
    try {
        store.setup(target);
        check(valid);
        check(store.deliver(target, sender, message));
        store.stop(target);
    } catch (const std::invalid_argument&) {
        check(!valid);
    }
    nothing_outside_home();
    fs::remove_all(root() / "home" / "qorm");
    return 0;
}
