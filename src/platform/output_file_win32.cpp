#include <utility>

#include "output_file.hpp"
#include "win32_handle.hpp"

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

Status OutputFile::write(std::string_view bytes) { return win32::write_all(handle_of(native_), bytes); }

Status OutputFile::close() {
    if (native_ == closed) return ok_status();
    if (!::CloseHandle(handle_of(std::exchange(native_, closed)))) return last_os_error();
    return ok_status();
}

}  // namespace platform
