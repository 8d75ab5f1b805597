#include "platform/fs/folder_entries_win32.hpp"

#include <algorithm>

#include <winternl.h>  // after <windows.h>, which it needs

namespace platform::win32 {

// The path in the form that lifts the MAX_PATH limit: absolute, with "." and
// ".." already resolved (the system does not resolve them after \\?\).
Result<std::wstring> verbatim_path(const std::filesystem::path& path) {
    const std::wstring& given = path.native();
    if (given.starts_with(verbatim_prefix) || given.starts_with(L"\\\\.\\")) return given;
    DWORD size = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (size == 0) return last_os_error(path);
    std::wstring full(size, L'\0');
    size = ::GetFullPathNameW(given.c_str(), size, full.data(), nullptr);
    if (size == 0 || size >= full.size()) return last_os_error(path);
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

// Both names come from the system (a listing, a handle's name), so they are
// compared exactly: a file system may tell letter case apart (Linux under
// Wine; on Windows a folder with case sensitivity), and a link may lead to a
// path that differs from its own in case alone.
bool same_path(std::wstring_view a, std::wstring_view b) { return a == b; }

// A name as the system resolves it in a path: without the dots and blanks
// at its end, which Windows drops (Wine names a handle opened on "trail."
// "...\\trail").
std::wstring_view resolved_name(std::wstring_view name) {
    const std::size_t last = name.find_last_not_of(L". ");
    return last == std::wstring_view::npos ? name : name.substr(0, last + 1);
}

bool names_entry(std::wstring_view resolved, std::wstring_view parent, std::wstring_view name) {
    // A root ends with its backslash already.
    const std::size_t folder_size = parent.size() + (parent.ends_with(L'\\') ? 0 : 1);
    if (resolved.size() <= folder_size || !resolved.starts_with(parent) || resolved[folder_size - 1] != L'\\')
        return false;
    const std::wstring_view last = resolved.substr(folder_size);
    return same_path(last, name) || same_path(last, resolved_name(name));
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

Status set_attributes(HANDLE entry, DWORD attributes) {
    constexpr DWORD settable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                               FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO basic{};  // zero times: left as they are
    basic.FileAttributes = attributes & settable;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic)) return last_os_error();
    return ok_status();
}

// An entry opened as itself: a link as the link, never as what it points to.
Handle open_entry(const std::wstring& path, DWORD access) {
    return Handle(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));
}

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
        return os_error(code, shown(dir));
    }
    do {
        const std::wstring_view name = data.cFileName;
        if (name != L"." && name != L"..") entries.push_back({std::wstring(name), data.dwFileAttributes});
    } while (::FindNextFileW(find.get(), &data));
    if (const DWORD code = ::GetLastError(); code != ERROR_NO_MORE_FILES)
        return os_error(code, shown(dir));
    return entries;
}

namespace {

// Whether the folder's listing still holds the entry: one that cannot be
// opened as missing may be there all the same (under Wine, a host link whose
// target is missing, which no call reaches), and must not pass for gone.
// `path` ends with `name`, which may itself hold a backslash under Wine.
bool still_listed(const std::wstring& path, std::wstring_view name) {
    if (path.size() <= name.size()) return false;
    auto entries = list_folder(path.substr(0, path.size() - name.size() - 1));
    if (!entries) return false;
    return std::any_of(entries.value().begin(), entries.value().end(),
                       [&](const Listed& e) { return same_path(e.name, name); });
}

}  // namespace

Result<std::optional<Opened>> open_itself(const std::wstring& path, std::wstring_view name,
                                          const std::wstring& parent, DWORD access) {
    Opened opened;
    opened.handle = open_entry(path, access | FILE_READ_ATTRIBUTES);
    if (!opened.handle) {
        const DWORD code = ::GetLastError();
        if (!is_gone(code)) return os_error(code, shown(path));
        if (!still_listed(path, name)) return std::optional<Opened>();
        return custom_error(ErrorKind::other,
                            "it is in its folder but this system cannot open it (under Wine: a link made on the "
                            "host whose target is missing)",
                            shown(path));
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(opened.handle.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
        const DWORD code = ::GetLastError();
        return os_error(code, shown(path));
    }
    opened.attributes = tag.FileAttributes;
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        auto resolved = final_path(opened.handle.get());
        if (!resolved) return file_error(shown(path), resolved.error());
        opened.resolved = std::move(resolved).value();
        opened.only_as_target = !parent.empty() && !names_entry(opened.resolved, parent, name);
    }
    return std::optional<Opened>(std::move(opened));
}

std::wstring resolved_parent(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos) return {};
    std::wstring folder = path.substr(0, slash);
    // A drive's root is "\\?\C:\": without its backslash "\\?\C:" opens
    // the volume itself, which the system names in another form than the
    // entries on it.
    if (folder.size() == verbatim_prefix.size() + 2 && folder.starts_with(verbatim_prefix) && folder.back() == L':')
        folder += L'\\';
    const Handle opened = open_entry(folder, FILE_READ_ATTRIBUTES);
    if (!opened) return {};
    auto resolved = final_path(opened.get());
    return resolved ? std::move(resolved).value() : std::wstring();
}

}  // namespace platform::win32
