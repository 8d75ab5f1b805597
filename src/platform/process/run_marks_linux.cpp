#include "platform/process/run_marks_linux.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>

#include "platform/process/owner_posix.hpp"
#include "platform/process/proc_linux.hpp"

namespace platform::detail {

const std::string& process_mark() {
    static const std::string mark = [] {
        std::random_device device;
        char text[40];
        std::snprintf(text, sizeof text, "%ld-%08x%08x", static_cast<long>(::getpid()), device(), device());
        return std::string(text);
    }();
    return mark;
}

std::string owner_mark(std::uint64_t owner_id) { return process_mark() + ":" + std::to_string(owner_id) + ":"; }

std::string new_run_mark(std::uint64_t owner_id) {
    static std::atomic<std::uint64_t> runs{0};
    return owner_mark(owner_id) + std::to_string(++runs);
}

namespace {
bool matches(std::string_view item, std::string_view mark) {
    return mark.ends_with(':') ? item.starts_with(mark) : item == mark;
}
}  // namespace

bool marks_hold(std::string_view marks, std::string_view mark) {
    for (std::size_t from = 0; from <= marks.size();) {
        const std::size_t comma = std::min(marks.find(',', from), marks.size());
        if (matches(marks.substr(from, comma - from), mark)) return true;
        from = comma + 1;
    }
    return false;
}

Carries environment_carries(pid_t pid, std::string_view mark) {
    const std::string env = read_proc_file("/proc/" + std::to_string(pid) + "/environ");
    if (env.empty()) return Carries::unknown;
    const std::string key = std::string(process_owner_var.name) + "=";
    for (std::size_t at = 0; at < env.size();) {
        const std::size_t end = std::min(env.find('\0', at), env.size());
        std::string_view entry(env.data() + at, end - at);
        at = end + 1;
        if (!entry.starts_with(key)) continue;
        entry.remove_prefix(key.size());
        if (marks_hold(entry, mark)) return Carries::yes;
    }
    return Carries::no;
}

}  // namespace platform::detail
