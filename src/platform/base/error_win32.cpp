#include <string>

#include "platform/base/error.hpp"
#include "platform/base/win32_handle.hpp"
#include "platform/text/text.hpp"

namespace platform {

namespace {

ErrorKind kind_from_win32(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_MOD_NOT_FOUND:
        case ERROR_ENVVAR_NOT_FOUND:
            return ErrorKind::not_found;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
        case ERROR_PRIVILEGE_NOT_HELD:
            return ErrorKind::permission_denied;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return ErrorKind::already_exists;
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_DIRECTORY:
            return ErrorKind::invalid_input;
        case ERROR_INVALID_DATA:
        case ERROR_NO_UNICODE_TRANSLATION:
            return ErrorKind::invalid_data;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED:
            return ErrorKind::broken_pipe;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ErrorKind::out_of_memory;
        case ERROR_IO_PENDING:
        case ERROR_NO_SYSTEM_RESOURCES:
            return ErrorKind::would_block;
        case ERROR_OPERATION_ABORTED:
            return ErrorKind::interrupted;
        default:
            return ErrorKind::other;
    }
}

// FORMAT_MESSAGE_IGNORE_INSERTS hands the text over with its insert
// sequences ("%1 is not a valid Win32 application."), since there are no
// values for them. A neutral word stands in for each (%1 to %99, with any
// "!format!" after it); the path concerned, where there is one, travels
// beside the message.
std::wstring without_inserts(std::wstring_view text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto is_digit = [&](std::size_t k) { return k < text.size() && text[k] >= L'0' && text[k] <= L'9'; };
        if (text[i] != L'%' || !is_digit(i + 1) || text[i + 1] == L'0') {
            out += text[i];
            continue;
        }
        std::size_t end = i + 1;
        while (is_digit(end)) ++end;
        if (end < text.size() && text[end] == L'!') {
            const std::size_t close = text.find(L'!', end + 1);
            if (close != std::wstring_view::npos) end = close + 1;
        }
        out += out.empty() ? L"The file" : L"the file";
        i = end - 1;
    }
    return out;
}

// The system's own text for a code, without the line end it comes with.
std::string system_message(DWORD code) {
    wchar_t* raw = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
    const win32::LocalMemory<wchar_t> owner(raw);
    if (n == 0 || raw == nullptr) return "Unknown error";
    std::wstring text = without_inserts(std::wstring_view(raw, n));
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return native_to_utf8_lossy(text);
}

}  // namespace

Error os_error(std::int64_t code, std::optional<std::filesystem::path> path) {
    const auto win32_code = static_cast<DWORD>(code);
    return Error(kind_from_win32(win32_code), static_cast<std::int64_t>(win32_code), system_message(win32_code),
                 std::move(path));
}

Error last_os_error() { return os_error(::GetLastError()); }

Error last_os_error(const std::filesystem::path& path) {
    const DWORD code = ::GetLastError();
    return os_error(code, path);
}

}  // namespace platform
