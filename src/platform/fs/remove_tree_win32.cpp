#include <algorithm>
#include <optional>
#include <vector>

#include "platform/base/win32_handle.hpp"
#include "platform/fs/files.hpp"
#include "platform/fs/folder_entries_win32.hpp"
#include "platform/fs/remove_tree.hpp"

namespace platform {

using namespace win32;

namespace {

using detail::RemovalErrors;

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

// Opens the entry as itself; a link that this system opens only as its
// target is not deleted through that handle, which would delete the target
// or empty the folder it points to.
Result<std::optional<Opened>> open_for_removal(const std::wstring& path, std::wstring_view name,
                                               const std::wstring& parent, DWORD access) {
    auto opened = open_itself(path, name, parent, access);
    if (opened && opened.value() && opened.value()->only_as_target)
        return custom_error(ErrorKind::permission_denied,
                            "a link that this system opens only as its target is left in place")
            .with_path(shown(path));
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
                  RemovalErrors& errors) {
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
                    remove_entry(path + L"\\" + e.name, e.name, e.attributes, folder, errors);
        }
    }
    auto opened = open_for_removal(path, name, parent, DELETE | FILE_WRITE_ATTRIBUTES);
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
    const std::size_t slash = full.find_last_of(L'\\');
    remove_entry(full, std::wstring_view(full).substr(slash + 1), attributes, resolved_parent(full), errors);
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
