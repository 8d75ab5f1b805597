#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/win32_calls.hpp"
#include "platform/base/win32_handle.hpp"
#include "platform/system/env.hpp"
#include "platform/system/system.hpp"
#include "platform/text/text.hpp"

#include <aclapi.h>  // after <windows.h>, which they need
#include <shellapi.h>
#include <tlhelp32.h>

namespace platform {

unsigned available_parallelism() {
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask)) {
        const int n = std::popcount(static_cast<std::uint64_t>(process_mask));
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::thread::hardware_concurrency();
}

std::string_view system_name() { return "windows"; }

std::string_view text_line_end() { return "\r\n"; }

std::uint64_t current_process_id() { return ::GetCurrentProcessId(); }

Result<std::filesystem::path> current_executable() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            detail::win32_calls().module_file_name(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return last_os_error();
        // A path that does not fit comes back cut short, filling the buffer
        // (up to 32767 characters, the longest path there is).
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string host_name() {
    if (auto value = env_native(computer_name_var.name); value && !value->empty()) return native_to_utf8_lossy(*value);
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (::GetComputerNameW(name, &size) && size > 0) return native_to_utf8_lossy(std::wstring(name, size));
    return "localhost";
}

std::uint64_t current_thread_id() { return ::GetCurrentThreadId(); }

void set_current_thread_name(std::string_view name) {
    // Windows 10 1607 and later; elsewhere threads stay unnamed.
    using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set_description =
        win32::kernel32_function<SetThreadDescriptionFn>("SetThreadDescription");
    if (set_description == nullptr) return;
    const std::wstring wide = native_from_utf8(name);
    (void)set_description(::GetCurrentThread(), wide.c_str());
}

namespace {

// Access rules of three entries: SYSTEM may do anything (`all`); this user
// only `watch`; and OWNER RIGHTS the same and read the rules, which takes the
// place of what an owner may always do otherwise (change the rules).
Result<std::vector<unsigned char>> guard_rules(DWORD all, DWORD watch) {
    win32::Handle token;
    {
        HANDLE opened = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened)) return last_os_error();
        token = win32::Handle(opened);
    }
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);  // asks for the size
    std::vector<unsigned char> user(size);
    if (!::GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return last_os_error();
    const PSID user_sid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;

    unsigned char owner_rights[SECURITY_MAX_SID_SIZE];
    unsigned char system[SECURITY_MAX_SID_SIZE];
    DWORD owner_size = sizeof owner_rights;
    DWORD system_size = sizeof system;
    if (!::CreateWellKnownSid(WinCreatorOwnerRightsSid, nullptr, owner_rights, &owner_size) ||
        !::CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &system_size))
        return last_os_error();

    const DWORD acl_size = sizeof(ACL) + 3 * sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(user_sid) + owner_size +
                           system_size;
    std::vector<unsigned char> rules(acl_size);
    const auto acl = reinterpret_cast<PACL>(rules.data());
    if (!::InitializeAcl(acl, acl_size, ACL_REVISION) || !::AddAccessAllowedAce(acl, ACL_REVISION, all, system) ||
        !::AddAccessAllowedAce(acl, ACL_REVISION, watch | READ_CONTROL, owner_rights) ||
        !::AddAccessAllowedAce(acl, ACL_REVISION, watch, user_sid))
        return last_os_error();
    return rules;
}

// Protected: nothing inherited is added to them.
Status set_rules(HANDLE object, const std::vector<unsigned char>& rules) {
    const DWORD set = ::SetSecurityInfo(object, SE_KERNEL_OBJECT,
                                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, reinterpret_cast<PACL>(const_cast<unsigned char*>(rules.data())),
                                        nullptr);
    if (set != ERROR_SUCCESS) return os_error(set);
    return ok_status();
}

// The threads' rules once the process is guarded, never freed: a thread may
// start while the process ends.
std::atomic<const std::vector<unsigned char>*> thread_rules{nullptr};

// Every thread that starts runs this first (a TLS callback), before its own
// code: with a thread open, a tool could end the suite or run code in it.
void NTAPI guard_new_thread(PVOID, DWORD reason, PVOID) {
    if (reason != DLL_THREAD_ATTACH) return;
    if (const auto* rules = thread_rules.load()) (void)set_rules(::GetCurrentThread(), *rules);
}

Status guard_threads_running() {
    const win32::Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot) return last_os_error();
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    const DWORD self = ::GetCurrentProcessId();
    for (BOOL more = ::Thread32First(snapshot.get(), &entry); more; more = ::Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID != self) continue;
        const win32::Handle thread(::OpenThread(WRITE_DAC, FALSE, entry.th32ThreadID));
        if (!thread) continue;  // ended meanwhile
        if (Status set = set_rules(thread.get(), *thread_rules.load()); !set) return set;
    }
    return ok_status();
}

}  // namespace

extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK golden_guard_new_thread =
    guard_new_thread;

// A process of this user (the suite's tools) then cannot start a child in
// the suite's name, which would be in no job, copy the job's handles out,
// end it, write its memory or run code in one of its threads. An
// administrator's debug privilege still passes.
Status guard_own_process() {
    if (thread_rules.load() == nullptr) {
        auto rules = guard_rules(THREAD_ALL_ACCESS, SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION);
        if (!rules) return rules.error();
        // Threads that start from here on guard themselves.
        thread_rules.store(new std::vector<unsigned char>(std::move(rules).value()));
    }
    if (Status threads = guard_threads_running(); !threads) return threads;
    auto rules = guard_rules(PROCESS_ALL_ACCESS, SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION);
    if (!rules) return rules.error();
    return set_rules(::GetCurrentProcess(), rules.value());
}

std::vector<std::string> command_line_args(int argc, char** argv) {
    // The system's UTF-16 command line; argv would hold it in the ANSI code page.
    int count = 0;
    const win32::LocalMemory<wchar_t*> wide(::CommandLineToArgvW(::GetCommandLineW(), &count));
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) args.push_back(native_to_utf8_lossy(wide.get()[i]));
    return args;
}

}  // namespace platform
