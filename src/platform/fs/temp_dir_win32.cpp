#include "platform/base/win32_handle.hpp"
#include "platform/fs/temp_dir.hpp"
#include "platform/system/env.hpp"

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

const std::vector<std::string>& system_temp_dir_variables() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> in_order;
        for (const EnvVariable& var : windows_temp_vars) in_order.emplace_back(var.name);
        return in_order;
    }();
    return names;
}

std::optional<std::string> system_temp_dir_variable() {
    // GetTempPathW takes the first of these that is set; GetTempPath2W does
    // too, except for a process of the system account, which gets a folder
    // of its own: so the variable counts only when the folder is its value.
    auto base = system_temp_dir();
    if (!base) return std::nullopt;
    for (const std::string& name : system_temp_dir_variables()) {
        const auto value = env_native(name.c_str());
        if (!value || value->empty()) continue;
        std::filesystem::path folder(*value);
        if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
        const auto absolute = detail::absolute_base(std::move(folder));
        if (absolute && absolute.value().lexically_normal() == base.value().lexically_normal())
            return name;
        return std::nullopt;
    }
    return std::nullopt;
}

Status check_can_make_in(const std::filesystem::path& base) { return detail::check_with_folder(base); }

}  // namespace platform
