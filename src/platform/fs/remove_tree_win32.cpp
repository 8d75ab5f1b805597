#include <algorithm>
#include <optional>
#include <vector>

#include "platform/base/win32_handle.hpp"
#include "platform/fs/files.hpp"
#include "platform/fs/remove_tree.hpp"

#include <winternl.h>  // after <windows.h>, which it needs

namespace platform {

using win32::Handle;

namespace {

using detail::RemovalErrors;

constexpr std::wstring_view verbatim_prefix = L"\\\\?\\";
constexpr std::wstring_view verbatim_unc_prefix = L"\\\\?\\UNC\\";

// The path in the form that lifts the MAX_PATH limit: absolute, with "." and
// ".." already resolved (the system does not resolve them after \\?\).
Result<std::wstring> verbatim_path(const std::filesystem::path& path) {
    const std::wstring& given = path.native();
    if (given.starts_with(verbatim_prefix) || given.starts_with(L"\\\\.\\")) return given;
    DWORD size = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (size == 0) return last_os_error().with_path(path);
    std::wstring full(size, L'\0');
    size = ::GetFullPathNameW(given.c_str(), size, full.data(), nullptr);
    if (size == 0 || size >= full.size()) return last_os_error().with_path(path);
    full.resize(size);
    if (full.starts_with(L"\\\\")) return std::wstring(verbatim_unc_prefix) + full.substr(2);
    return std::wstring(verbatim_prefix) + full;
}

// A verbatim path as a user would write it, for error messages.
std::filesystem::path shown(const std::wstring& path) {
    if (path.starts_with(verbatim_unc_prefix)) return L"\\\\" + path.substr(verbatim_unc_prefix.size());
    if (path.starts_with(verbatim_prefix)) return path.substr(verbatim_prefix.size());
    return path;
}

bool is_gone(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

bool same_path(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

// Where the system says an open handle leads, with its volume: \??\Q:\...
// under Wine, \Device\HarddiskVolume3\... on Windows; the same form for
// every handle, so that two such paths compare. The path on its volume alone
// is not enough: under Wine a link may lead to the same path on another drive.
// Asked of ntdll, as GetFinalPathNameByHandleW fails beyond MAX_PATH under Wine.
Result<std::wstring> final_path(HANDLE h) {
    // MSVC's winternl.h names only some of the classes.
    constexpr auto object_name_information = static_cast<OBJECT_INFORMATION_CLASS>(1);
    std::vector<unsigned char> buffer(sizeof(UNICODE_STRING) + 1024 * sizeof(wchar_t));
    for (;;) {
        ULONG needed = 0;
        const NTSTATUS status = ::NtQueryObject(h, object_name_information, buffer.data(),
                                                static_cast<ULONG>(buffer.size()), &needed);
        if (NT_SUCCESS(status)) {
            const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
            return std::wstring(name->Buffer, name->Length / sizeof(wchar_t));
        }
        constexpr NTSTATUS too_small[] = {static_cast<NTSTATUS>(0xC0000004L) /* info length mismatch */,
                                          static_cast<NTSTATUS>(0x80000005L) /* buffer overflow */,
                                          static_cast<NTSTATUS>(0xC0000023L) /* buffer too small */};
        const bool grow = std::find(std::begin(too_small), std::end(too_small), status) != std::end(too_small);
        if (!grow || buffer.size() > 140000) return os_error(::RtlNtStatusToDosError(status));
        buffer.resize(std::max<std::size_t>(needed, buffer.size() * 2));
    }
}

// An entry opened as itself: a link as the link, never as what it points to.
Handle open_entry(const std::wstring& path, DWORD access) {
    return Handle(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));
}

struct Listed {
    std::wstring name;
    DWORD attributes;
};

// The folder's entries with their own attributes (a link's, not its target's),
// read to the end before anything is deleted.
Result<std::vector<Listed>> list_folder(const std::wstring& dir) {
    std::vector<Listed> entries;
    WIN32_FIND_DATAW data;
    const win32::FindHandle find(::FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &data,
                                                    FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) {
        const DWORD code = ::GetLastError();
        if (is_gone(code)) return entries;
        return os_error(code).with_path(shown(dir));
    }
    do {
        const std::wstring_view name = data.cFileName;
        if (name != L"." && name != L"..") entries.push_back({std::wstring(name), data.dwFileAttributes});
    } while (::FindNextFileW(find.get(), &data));
    if (const DWORD code = ::GetLastError(); code != ERROR_NO_MORE_FILES)
        return os_error(code).with_path(shown(dir));
    return entries;
}

Status take_off_read_only(HANDLE entry, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return ok_status();
    constexpr DWORD settable = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                               FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO basic{};  // zero times: left as they are
    basic.FileAttributes = attributes & settable;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic)) return last_os_error();
    return ok_status();
}

struct Opened {
    Handle handle;
    DWORD attributes = 0;
    std::wstring resolved;  // where the system resolves it; empty for a link
};

// Opens the entry `path`, named `name` in the folder that the system resolves
// to `parent` (empty: not checked), as the entry itself. A handle that is a
// reparse point is the link itself. Any other handle must lead to
// parent\name: some systems (Wine) open a link only as its target, and
// deleting through that handle would delete the target, or empty the folder
// it points to. Nothing (no error) when the entry is gone.
Result<std::optional<Opened>> open_itself(const std::wstring& path, std::wstring_view name,
                                          const std::wstring& parent, DWORD access) {
    Opened opened;
    opened.handle = open_entry(path, access | FILE_READ_ATTRIBUTES);
    if (!opened.handle) {
        const DWORD code = ::GetLastError();
        if (is_gone(code)) return std::optional<Opened>();
        return os_error(code).with_path(shown(path));
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(opened.handle.get(), FileAttributeTagInfo, &tag, sizeof tag))
        return last_os_error().with_path(shown(path));
    opened.attributes = tag.FileAttributes;
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        auto resolved = final_path(opened.handle.get());
        if (!resolved) return resolved.error().with_path(shown(path));
        opened.resolved = std::move(resolved).value();
        if (!parent.empty() && !same_path(opened.resolved, parent + L"\\" + std::wstring(name)))
            return custom_error(ErrorKind::permission_denied,
                                "a link that this system opens only as its target is left in place")
                .with_path(shown(path));
    }
    return std::optional<Opened>(std::move(opened));
}

bool is_plain_folder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Removes the entry and, for a folder that is not a link, everything in it.
// `listed` are the attributes the folder's listing gave. The entry goes when
// the handle that marks it for deletion closes. A folder is emptied before
// that handle is opened: listing it needs a handle that the deleting one
// would not share.
void remove_entry(const std::wstring& path, std::wstring_view name, DWORD listed, const std::wstring& parent,
                  RemovalErrors& errors) {
    if (is_plain_folder(listed)) {
        std::wstring folder;  // where the system resolves it, once seen to be a folder itself
        {
            auto seen = open_itself(path, name, parent, 0);
            if (!seen) return errors.add(seen.error());
            if (!seen.value()) return;
            if (is_plain_folder(seen.value()->attributes)) folder = seen.value()->resolved;
        }
        if (!folder.empty()) {
            auto entries = list_folder(path);
            if (!entries) errors.add(entries.error());
            else
                for (const Listed& e : entries.value())
                    remove_entry(path + L"\\" + e.name, e.name, e.attributes, folder, errors);
        }
    }
    auto opened = open_itself(path, name, parent, DELETE | FILE_WRITE_ATTRIBUTES);
    if (!opened) return errors.add(opened.error());
    if (!opened.value()) return;
    const Opened& entry = *opened.value();
    if (Status writable = take_off_read_only(entry.handle.get(), entry.attributes); !writable)
        return errors.add(writable.error().with_path(shown(path)));
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!::SetFileInformationByHandle(entry.handle.get(), FileDispositionInfo, &disposition, sizeof disposition))
        errors.add(last_os_error().with_path(shown(path)));
}

}  // namespace

void detail::remove_tree_pass(const std::filesystem::path& path, RemovalErrors& errors) {
    auto verbatim = verbatim_path(path);
    if (!verbatim) return errors.add(verbatim.error());
    const std::wstring& full = verbatim.value();
    // The attributes of the entry itself: for a link, those of the link.
    const DWORD attributes = ::GetFileAttributesW(full.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        if (!is_gone(code)) errors.add(os_error(code).with_path(path));
        return;
    }
    // The top entry is checked against its folder like every other.
    std::wstring parent;
    const std::size_t slash = full.find_last_of(L'\\');
    if (const Handle folder = open_entry(full.substr(0, slash), FILE_READ_ATTRIBUTES); folder) {
        auto resolved = final_path(folder.get());
        if (resolved) parent = std::move(resolved).value();
    }
    remove_entry(full, std::wstring_view(full).substr(slash + 1), attributes, parent, errors);
}

bool detail::may_pass(const Error& error) {
    // Another process holding an entry open, or a deleted entry whose name
    // stays until the last handle on it closes (its folder is then not empty).
    if (!error.os_code) return false;
    switch (*error.os_code) {
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_ACCESS_DENIED:
        case ERROR_DELETE_PENDING:
        case ERROR_DIR_NOT_EMPTY:
            return true;
        default:
            return false;
    }
}

}  // namespace platform
