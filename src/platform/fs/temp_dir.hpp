#pragma once
// A new, uniquely named, empty folder under the system's temporary folder,
// deleted with everything in it when its owner is dropped.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/error.hpp"
#include "platform/fs/files.hpp"

namespace platform {

// Number of names tried before giving up on clashes.
inline constexpr int temp_dir_attempts = 65536;

// The system's temporary folder, made absolute.
Result<std::filesystem::path> system_temp_dir();
// The environment variables that folder is taken from, the first that is set
// and not empty winning: TMPDIR on POSIX; TMP, TEMP and USERPROFILE on Windows.
const std::vector<std::string>& system_temp_dir_variables();
// The one of them that folder is taken from now, when it is taken from one.
std::optional<std::string> system_temp_dir_variable();

// ".tmp" and six random letters or digits, from a generator seeded by the OS.
std::string random_temp_name();

// Whether a temporary folder could be made in `base` now, leaving nothing
// behind: the error the making would meet, or nothing. Where the system can,
// it makes a file with no name, which costs a tenth of a folder made and
// removed and cannot be left behind; elsewhere, such a folder.
Status check_can_make_in(const std::filesystem::path& base);

namespace detail {
// check_can_make_in with a folder made and removed.
Status check_with_folder(const std::filesystem::path& base);
// A temporary base that is not absolute is taken as relative to the current folder.
Result<std::filesystem::path> absolute_base(std::filesystem::path base);
}  // namespace detail

class TempDir {
public:
    using NameSource = std::function<std::string()>;
    // Creates exactly the one folder; an existing entry is an already_exists error.
    using MakeFolder = std::function<Status(const std::filesystem::path&)>;

    // Under the system's temporary folder.
    static Result<TempDir> create(const MakeFolder& make = create_dir_exclusive);
    // Under `base`, trying names from `names` (tests choose them to force clashes).
    static Result<TempDir> create_in(const std::filesystem::path& base,
                                     const NameSource& names = random_temp_name,
                                     const MakeFolder& make = create_dir_exclusive);

    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }
    // Removes the folder now, not quietly as the drop does: an error says
    // what stays. Either way the folder is no longer this object's.
    Status remove();

private:
    explicit TempDir(std::filesystem::path path) : path_(std::move(path)) {}
    void release();
    std::filesystem::path path_;
};

}  // namespace platform
