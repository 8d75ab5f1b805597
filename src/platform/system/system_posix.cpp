#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/system/env.hpp"
#include "platform/system/system.hpp"
#include "platform/text/text.hpp"

namespace platform {

namespace {

// A run holds up to ten descriptors while it starts (its three pipes, the
// eventfd that ends its reading, its keeper's channel), and the process about
// ten of its own (the standard streams, the interrupts' pipe, the spawner's
// channel, a report file, a folder being removed). Past the limit every
// opening fails with EMFILE, wherever it is.
constexpr rlim_t descriptors_per_run = 10;
constexpr rlim_t descriptors_of_process = 10;

unsigned processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::thread::hardware_concurrency();
}

}  // namespace

unsigned available_parallelism() {
    const unsigned n = processors();
    rlimit open_files{};
    if (::getrlimit(RLIMIT_NOFILE, &open_files) != 0 || open_files.rlim_cur == RLIM_INFINITY) return n;
    const rlim_t room = open_files.rlim_cur > descriptors_of_process + descriptors_per_run
                            ? (open_files.rlim_cur - descriptors_of_process) / descriptors_per_run
                            : 1;
    return n == 0 ? 0 : static_cast<unsigned>(std::min<rlim_t>(n, room));
}

std::string_view system_name() { return "linux"; }

std::string_view text_line_end() { return "\n"; }

std::uint64_t current_process_id() { return static_cast<std::uint64_t>(::getpid()); }

Result<std::filesystem::path> current_executable() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return from_error_code(ec, "/proc/self/exe");
    return self;
}

std::string host_name() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') return decode_utf8_lossy(name);
    if (auto value = env_native(hostname_var.name); value && !value->empty()) return native_to_utf8_lossy(*value);
    return "localhost";
}

std::uint64_t current_thread_id() { return static_cast<std::uint64_t>(::syscall(SYS_gettid)); }

void set_current_thread_name(std::string_view name) {
    // Linux keeps 15 bytes of a thread's name; reports use the full name.
    std::string shortened(name.substr(0, 15));
    pthread_setname_np(pthread_self(), shortened.c_str());
}

Status guard_own_process() { return ok_status(); }

std::vector<std::string> command_line_args(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace platform
