#include "temp_dir.hpp"
#include "win32_handle.hpp"

namespace platform {

Result<std::filesystem::path> system_temp_dir() {
    // GetTempPath2W (newer Windows) where kernel32 has it, else GetTempPathW;
    // both take the same arguments and both end the folder with a backslash.
    using GetTempPathFn = DWORD(WINAPI*)(DWORD, LPWSTR);
    static const auto get_temp_path2 = win32::kernel32_function<GetTempPathFn>("GetTempPath2W");
    const GetTempPathFn get_temp_path = get_temp_path2 != nullptr ? get_temp_path2 : &::GetTempPathW;

    std::wstring buffer(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD n = get_temp_path(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) return last_os_error();
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(n + 1);  // too small: n is the size needed
    }
    std::filesystem::path base(buffer);
    // The folder without the closing backslash, so that it compares equal to
    // the parent of every folder made in it.
    if (!base.has_filename() && base.has_relative_path()) base = base.parent_path();
    return detail::absolute_base(std::move(base));
}

}  // namespace platform
