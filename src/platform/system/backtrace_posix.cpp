#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "platform/process/process.hpp"
#include "platform/system/backtrace.hpp"
#include "platform/system/system.hpp"
#include "platform/text/text.hpp"

namespace platform {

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
    const auto out = run.value().stdout_bytes.whole();
    if (!out) return {};
    return parse_addr2line(out.value(), addresses.size());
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

}  // namespace platform
