#include "platform/base/win32_handle.hpp"
#include "platform/fs/output_file.hpp"

namespace platform {

namespace {
HANDLE handle_of(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }
}  // namespace

Result<OutputFile> OutputFile::create(const std::filesystem::path& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_os_error(path);
    return OutputFile(reinterpret_cast<std::intptr_t>(file));
}

// CreateFileW never waits for a pipe's server: it fails at once when there is none.
Result<OutputFile> OutputFile::create_named(const std::filesystem::path& path) { return create(path); }

Status OutputFile::write(std::string_view bytes) { return win32::write_all(handle_of(file_.get()), bytes); }

bool OutputFile::NativeFile::close(type file) { return win32::HandleTraits::close(handle_of(file)); }

}  // namespace platform
