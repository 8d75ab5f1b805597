#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "backtrace.hpp"
#include "env.hpp"
#include "posix_fd.hpp"
#include "process.hpp"
#include "system.hpp"
#include "text.hpp"

namespace platform {

unsigned available_parallelism() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::thread::hardware_concurrency();
}

std::uint64_t current_process_id() { return static_cast<std::uint64_t>(::getpid()); }

Result<std::filesystem::path> current_executable() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return from_error_code(ec).with_path("/proc/self/exe");
    return self;
}

std::string host_name() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') return decode_utf8_lossy(name);
    if (auto value = env_native("HOSTNAME"); value && !value->empty()) return native_to_utf8_lossy(*value);
    return "localhost";
}

std::uint64_t current_thread_id() { return static_cast<std::uint64_t>(::syscall(SYS_gettid)); }

void set_current_thread_name(std::string_view name) {
    // Linux keeps 15 bytes of a thread's name; reports use the full name.
    std::string shortened(name.substr(0, 15));
    pthread_setname_np(pthread_self(), shortened.c_str());
}

namespace {

// The program's own image: its load bias and the address ranges of its
// loaded segments. The first object dl_iterate_phdr reports is the program.
struct ProgramImage {
    std::uintptr_t bias = 0;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> segments;

    bool holds(std::uintptr_t address) const {
        for (const auto& [begin, end] : segments)
            if (address >= begin && address < end) return true;
        return false;
    }
};

ProgramImage program_image() {
    ProgramImage image;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& found = *static_cast<ProgramImage*>(data);
            found.bias = info->dlpi_addr;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto& header = info->dlpi_phdr[i];
                if (header.p_type == PT_LOAD)
                    found.segments.emplace_back(info->dlpi_addr + header.p_vaddr,
                                                info->dlpi_addr + header.p_vaddr + header.p_memsz);
            }
            return 1;
        },
        &image);
    return image;
}

std::string demangle(const char* symbol) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(symbol, nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(symbol);
}

// Where addr2line (binutils) places each of the program's addresses: its
// function, and its file and line when the build has debug information.
// Nothing when addr2line cannot be run or answers in another shape: the
// trace then does without.
std::vector<CodePlace> program_places(const std::vector<std::uintptr_t>& addresses) {
    if (addresses.empty()) return {};
    const auto self = current_executable();
    if (!self) return {};
    Command command("addr2line");
    command.arg("--functions").arg("--demangle").arg("--exe=" + path_to_utf8(self.value()));
    for (const std::uintptr_t address : addresses) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(address));
        command.arg(hex);
    }
    command.time_limit = std::chrono::seconds(20);
    const auto run = run_command(command);
    if (!run || run.value().status.code != 0u) return {};
    return parse_addr2line(run.value().stdout_bytes, addresses.size());
}

}  // namespace

std::string capture_backtrace() {
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, n), std::free);

    // A return address lies just after its call; one byte back is the call's line.
    const ProgramImage image = program_image();
    std::vector<std::uintptr_t> own;
    std::vector<int> own_index(n, -1);
    for (int i = 0; i < n; ++i) {
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        if (!image.holds(address)) continue;
        own_index[i] = static_cast<int>(own.size());
        own.push_back(address - image.bias - 1);
    }
    const std::vector<CodePlace> places = program_places(own);

    std::vector<TraceFrame> trace(n);
    for (int i = 0; i < n; ++i) {
        if (own_index[i] >= 0 && static_cast<std::size_t>(own_index[i]) < places.size())
            trace[i].place = places[own_index[i]];
        Dl_info info{};
        if (trace[i].place.function.empty() && ::dladdr(frames[i], &info) != 0 && info.dli_sname)
            trace[i].place.function = demangle(info.dli_sname);
        trace[i].raw = symbols ? symbols.get()[i] : "?";
    }
    return format_backtrace(trace);
}

bool is_console(Stream stream) { return ::isatty(stream == Stream::out ? 1 : 2) == 1; }

void init_console() {
    // A reader that went away becomes EPIPE, an error value, not a death.
    ::signal(SIGPIPE, SIG_IGN);
}

void restore_console() {
    // init_console changes nothing of the terminal.
}

Status write_stream(Stream stream, std::string_view bytes) {
    return posix::write_all(stream == Stream::out ? 1 : 2, bytes);
}

void set_binary_stdio() {
    // POSIX streams never translate line ends.
}

std::vector<std::string> command_line_args(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace platform
