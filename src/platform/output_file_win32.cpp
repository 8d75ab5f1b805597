#include <algorithm>
#include <utility>

#include "output_file.hpp"
#include "windows.hpp"

namespace platform {

namespace {
HANDLE handle_of(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }
}  // namespace

Result<OutputFile> OutputFile::create(const std::filesystem::path& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_os_error().with_path(path);
    return OutputFile(reinterpret_cast<std::intptr_t>(file));
}

Status OutputFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD n = 0;
        if (!::WriteFile(handle_of(native_), bytes.data(), chunk, &n, nullptr)) return last_os_error();
        bytes.remove_prefix(n);
    }
    return ok_status();
}

Status OutputFile::close() {
    if (native_ == closed) return ok_status();
    if (!::CloseHandle(handle_of(std::exchange(native_, closed)))) return last_os_error();
    return ok_status();
}

}  // namespace platform
