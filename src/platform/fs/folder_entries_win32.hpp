#pragma once
// Paths and entries for the Windows files that walk trees (removal, copy):
// the \\?\ form that lifts the MAX_PATH limit, an entry opened as itself
// (a link as the link), and where the system says a handle leads. Only they
// include this.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error.hpp"
#include "platform/base/win32_handle.hpp"

namespace platform::win32 {

inline constexpr std::wstring_view verbatim_prefix = L"\\\\?\\";
inline constexpr std::wstring_view verbatim_unc_prefix = L"\\\\?\\UNC\\";

// The path in the form that lifts the MAX_PATH limit: absolute, with "." and
// ".." already resolved (the system does not resolve them after \\?\).
// In that form names such as CON or com1.txt are names like any other.
Result<std::wstring> verbatim_path(const std::filesystem::path& path);
// A verbatim path as a user would write it, for error messages.
std::filesystem::path shown(const std::wstring& path);

bool is_gone(DWORD code);

// Where the system says an open handle leads, with its volume: \??\Q:\...
// under Wine, \Device\HarddiskVolume3\... on Windows; the same form for
// every handle, so that two such paths compare.
Result<std::wstring> final_path(HANDLE h);
// Whether two such paths name the same entry.
bool same_path(std::wstring_view a, std::wstring_view b);
// Whether such a path names the entry `name` of the folder that resolved to
// `parent`, also where the system drops the dots and blanks ending the name.
bool names_entry(std::wstring_view resolved, std::wstring_view parent, std::wstring_view name);

// Sets the attributes a program may set (read-only, hidden, system, ...) of
// an open entry to those of `attributes`; none set stands for "normal".
Status set_attributes(HANDLE entry, DWORD attributes);

// An entry opened as itself: a link as the link, never as what it points to.
Handle open_entry(const std::wstring& path, DWORD access);

struct Listed {
    std::wstring name;
    DWORD attributes;
};
// The folder's entries with their own attributes (a link's, not its
// target's), read to the end before the caller changes anything.
Result<std::vector<Listed>> list_folder(const std::wstring& dir);

struct Opened {
    Handle handle;
    DWORD attributes = 0;
    std::wstring resolved;  // where the system resolves it; empty for a link
    // The handle leads elsewhere than parent\name: a link that this system
    // (Wine) opens only as its target, which must not be followed.
    bool only_as_target = false;
};

// Opens the entry `path`, named `name` in the folder that the system resolves
// to `parent` (empty: not checked), as the entry itself. A handle that is a
// reparse point is the link itself; any other must lead to parent\name, else
// it is marked `only_as_target`. Nothing (no error) when the entry is gone.
Result<std::optional<Opened>> open_itself(const std::wstring& path, std::wstring_view name,
                                          const std::wstring& parent, DWORD access);

// Where the system resolves the folder that holds `path` (a verbatim path),
// for checking the top entry against it; empty when that cannot be told.
std::wstring resolved_parent(const std::wstring& path);

}  // namespace platform::win32
