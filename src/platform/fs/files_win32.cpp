#include "platform/base/win32_handle.hpp"
#include "platform/fs/files.hpp"

namespace platform {

using win32::Handle;

const char* null_device() { return "NUL"; }

Result<std::string> read_file(const std::filesystem::path& path) {
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return last_os_error(path);  // a folder gives access denied
    std::string data;
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), buf, sizeof buf, &n, nullptr)) return last_os_error(path);
        if (n == 0) break;  // end of a file (pipes are not read here)
        data.append(buf, n);
    }
    return data;
}

Result<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
    // CreateFileW never waits for a pipe: it connects to a waiting server or fails.
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return last_os_error(path);  // a folder gives access denied
    switch (::GetFileType(file.get())) {
    case FILE_TYPE_DISK: break;
    case FILE_TYPE_PIPE: return not_a_regular_file(path, "a pipe");
    case FILE_TYPE_CHAR: return not_a_regular_file(path, "a character device");
    default: return not_a_regular_file(path, "neither a file nor a folder");
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size)) return last_os_error(path);
    if (static_cast<std::uint64_t>(size.QuadPart) > max_bytes)
        return over_the_bound(path, static_cast<std::uint64_t>(size.QuadPart), max_bytes);
    std::string data;
    data.reserve(static_cast<std::size_t>(size.QuadPart));
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(file.get(), buf, sizeof buf, &n, nullptr)) return last_os_error(path);
        if (n == 0) break;
        data.append(buf, n);
        // It grew while it was read.
        if (data.size() > max_bytes) return over_the_bound(path, data.size(), max_bytes);
    }
    return data;
}

Status create_dir_exclusive(const std::filesystem::path& path) {
    // Fails with ERROR_ALREADY_EXISTS for an existing folder or file: a clash.
    if (!::CreateDirectoryW(path.c_str(), nullptr)) return last_os_error(path);
    return ok_status();
}

}  // namespace platform
