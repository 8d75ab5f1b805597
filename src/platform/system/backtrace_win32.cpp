/*
 * Walks the calling thread's stack and builds the trace text directly, one numbered line for each
 * return address, with no look-up of function names or source lines.
 */
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "platform/base/win32_handle.hpp"
#include "platform/system/backtrace.hpp"
#include "platform/text/text.hpp"

namespace platform {

std::string capture_backtrace() {
    // Return addresses, each shown as its module and the offset into it.
    void* frames[62];
    // The 1 skips this function's own frame, so the trace starts at its caller.
    const USHORT n = ::CaptureStackBackTrace(1, 62, frames, nullptr);
    std::string out;
    for (USHORT i = 0; i < n; ++i) {
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        char line[64];
        std::snprintf(line, sizeof line, "  %u: 0x%016llx", static_cast<unsigned>(i),
                      static_cast<unsigned long long>(address));
        out += line;
        HMODULE module = nullptr;
        // The address stands in for a module name, and no reference is taken, so none has to be
        // released. An address in no module keeps its bare number.
        if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                     GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 static_cast<LPCWSTR>(frames[i]), &module)) {
            wchar_t file[MAX_PATH];
            const DWORD len = ::GetModuleFileNameW(module, file, MAX_PATH);
            if (len > 0) {
                const std::filesystem::path module_path(std::wstring(file, len));
                // A module's handle is its base address: 0x7ff600001234 in a module at
                // 0x7ff600000000 gives "+0x1234".
                std::snprintf(line, sizeof line, "+0x%llx",
                              static_cast<unsigned long long>(address -
                                                              reinterpret_cast<std::uintptr_t>(module)));
                out += " " + path_to_utf8(module_path.filename()) + line;
            }
        }
        out += '\n';
    }
    return out;
}

}  // namespace platform
