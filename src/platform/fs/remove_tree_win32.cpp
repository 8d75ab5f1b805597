#include <algorithm>
#include <optional>
#include <vector>

#include "platform/base/win32_handle.hpp"
#include "platform/fs/files.hpp"
#include "platform/fs/folder_entries_win32.hpp"
#include "platform/fs/remove_tree.hpp"
#include "platform/fs/temp_dir.hpp"
#include "platform/text/text.hpp"

namespace platform {

using namespace win32;

namespace {

using detail::RemovalErrors;

Status mark_deleted(HANDLE entry) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!::SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition))
        return last_os_error();
    return ok_status();
}

// FileDispositionInfoEx (Windows 10 1607) and its flags, by their values:
// the headers name them only for those versions.
constexpr auto disposition_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD delete_flag = 0x1;
constexpr DWORD posix_semantics = 0x2;    // the name goes at once, even while the file is open elsewhere
constexpr DWORD ignore_read_only = 0x10;  // Windows 10 1809

bool mark_deleted_with(HANDLE entry, DWORD flags) {
    struct DispositionEx {
        DWORD flags;
    } disposition{flags};
    return ::SetFileInformationByHandle(entry, disposition_info_ex, &disposition, sizeof disposition) != 0;
}

// Moves a file marked for deletion into `aside`, under a name of its own: a
// name another process still holds open (with FILE_SHARE_DELETE) stays
// until that process closes it, and would keep its folder. The file goes at
// that close all the same. Where the system refuses, the name stays.
void move_aside(HANDLE entry, const std::wstring& aside) {
    // The system's own form of the path, which a rename by handle takes.
    const std::wstring to = L"\\??\\" + aside.substr(verbatim_prefix.size()) + L"\\.golden-removed-" +
                            native_from_utf8(random_temp_name());
    const std::size_t name_bytes = to.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name_bytes);
    std::copy(to.begin(), to.end(), rename->FileName);
    (void)::SetFileInformationByHandle(entry, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()));
}

// The mark without POSIX semantics: the name stays while the file is open.
// The read-only attribute belongs to the file, not to this name, and the
// file may have another outside the tree (a hard link): where the system
// can delete without it, it stays; elsewhere it is taken off and, for a
// file with another name, given back.
Status mark_name_deleted(HANDLE entry, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return mark_deleted(entry);
    if (mark_deleted_with(entry, delete_flag | ignore_read_only)) return ok_status();
    FILE_STANDARD_INFO standard{};
    const bool other_names = ::GetFileInformationByHandleEx(entry, FileStandardInfo, &standard, sizeof standard) &&
                             standard.NumberOfLinks > 1;
    if (Status writable = set_attributes(entry, attributes & ~FILE_ATTRIBUTE_READONLY); !writable) return writable;
    const Status deleted = mark_deleted(entry);
    const Status given_back = other_names || !deleted ? set_attributes(entry, attributes) : ok_status();
    if (!deleted) return deleted;
    return given_back;
}

// Marks the entry's name for deletion, which takes it away at once where
// the system can (POSIX semantics); elsewhere it goes when the last handle
// on it closes, and a file is moved aside (`aside`: the folder that holds
// the tree) so that another process holding it cannot keep the tree.
Status delete_name(HANDLE entry, DWORD attributes, const std::wstring& aside) {
    if (mark_deleted_with(entry, delete_flag | posix_semantics | ignore_read_only)) return ok_status();
    Status marked = mark_name_deleted(entry, attributes);
    if (marked && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && aside.starts_with(verbatim_prefix))
        move_aside(entry, aside);
    return marked;
}

// Opens the entry as itself; a link that this system opens only as its
// target is not deleted through that handle, which would delete the target
// or empty the folder it points to.
Result<std::optional<Opened>> open_for_removal(const std::wstring& path, std::wstring_view name,
                                               const std::wstring& parent, DWORD access) {
    auto opened = open_itself(path, name, parent, access);
    if (opened && opened.value() && opened.value()->only_as_target)
        return custom_error(ErrorKind::permission_denied,
                            "a link that this system opens only as its target is left in place", shown(path));
    return opened;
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
                  const std::wstring& aside, RemovalErrors& errors) {
    if (is_plain_folder(listed)) {
        std::wstring folder;  // where the system resolves it, once seen to be a folder itself
        {
            auto seen = open_for_removal(path, name, parent, 0);
            if (!seen) return errors.add(seen.error());
            if (!seen.value()) return;
            if (is_plain_folder(seen.value()->attributes)) folder = seen.value()->resolved;
        }
        if (!folder.empty()) {
            auto entries = list_folder(path);
            if (!entries) errors.add(entries.error());
            else
                for (const Listed& e : entries.value())
                    remove_entry(path + L"\\" + e.name, e.name, e.attributes, folder, aside, errors);
        }
    }
    auto opened = open_for_removal(path, name, parent, DELETE | FILE_WRITE_ATTRIBUTES);
    if (!opened) return errors.add(opened.error());
    if (!opened.value()) return;
    const Opened& entry = *opened.value();
    if (Status deleted = delete_name(entry.handle.get(), entry.attributes, aside); !deleted)
        errors.add(file_error(shown(path), deleted.error()));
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
        if (!is_gone(code)) errors.add(os_error(code, path));
        return;
    }
    // The top entry is checked against its folder like every other.
    const std::size_t slash = full.find_last_of(L'\\');
    remove_entry(full, std::wstring_view(full).substr(slash + 1), attributes, resolved_parent(full),
                 full.substr(0, slash), errors);
}

bool detail::may_pass(const Error& error) {
    // Another process holding an entry open, or a deleted entry whose name
    // stays until the last handle on it closes (its folder is then not empty).
    if (!error.os_code()) return false;
    switch (*error.os_code()) {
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
