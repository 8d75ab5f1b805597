#include "platform/process/owner_posix.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/base/posix_fd.hpp"

namespace platform {

struct ProcessOwner::State {
    std::uint64_t id = 0;
    // A run was made since the last end_all.
    std::atomic<bool> used{false};
};

namespace detail {
namespace {

using posix::Fd;

// Plain calls: a process that ends meanwhile fails the read (ESRCH), which a
// C++ stream would throw.
std::string read_whole(const std::string& path) {
    const Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string bytes;
    if (!file) return bytes;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(file.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return bytes;
        bytes.append(buf, static_cast<std::size_t>(n));
    }
}

// Once per process; the runs' orphans are then ours to reap.
bool subreaper() {
#if defined(__linux__) && defined(PR_SET_CHILD_SUBREAPER)
    static const bool made = ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
    return made;
#else
    return false;
#endif
}

const std::string& process_mark() {
    static const std::string mark = [] {
        std::random_device device;
        char text[40];
        std::snprintf(text, sizeof text, "%ld-%08x%08x", static_cast<long>(::getpid()), device(), device());
        return std::string(text);
    }();
    return mark;
}

bool matches(std::string_view item, std::string_view mark) {
    return mark.ends_with(':') ? item.starts_with(mark) : item == mark;
}

// Whether a mark variable's value, marks separated by commas, holds one of `mark`'s.
bool lists(std::string_view marks, std::string_view mark) {
    for (std::size_t from = 0; from <= marks.size();) {
        const std::size_t comma = std::min(marks.find(',', from), marks.size());
        if (matches(marks.substr(from, comma - from), mark)) return true;
        from = comma + 1;
    }
    return false;
}

enum class Carries { yes, no, unknown };

// Whether the process's environment, as it started, carries a mark of
// `mark`'s. Unknown when it reads empty: a process in the middle of an exec
// shows none for a moment, as one started with an empty environment does.
Carries carries(pid_t pid, std::string_view mark) {
    const std::string env = read_whole("/proc/" + std::to_string(pid) + "/environ");
    if (env.empty()) return Carries::unknown;
    const std::string key = std::string(owner_mark_var) + "=";
    for (std::size_t at = 0; at < env.size();) {
        const std::size_t end = std::min(env.find('\0', at), env.size());
        std::string_view entry(env.data() + at, end - at);
        at = end + 1;
        if (!entry.starts_with(key)) continue;
        entry.remove_prefix(key.size());
        if (lists(entry, mark)) return Carries::yes;
    }
    return Carries::no;
}

// Sends SIGKILL to the process `pid` only if it is still the one that
// started at `start`: the pidfd pins the process that has the pid when it
// is opened, and the start time read after that says that it is this one.
bool kill_exactly(pid_t pid, unsigned long long start) {
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
    const Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (pidfd || errno != ENOSYS) {
        if (!pidfd) return false;
        const auto now = process_stat(pid);
        if (!now || now->start != start || now->state == 'Z') return false;
        return ::syscall(SYS_pidfd_send_signal, pidfd.get(), SIGKILL, nullptr, 0) == 0;
    }
#endif
    // Without pidfds, a pid reused between the check and the signal is hit:
    // the window is a few instructions.
    const auto now = process_stat(pid);
    return now && now->start == start && now->state != 'Z' && ::kill(pid, SIGKILL) == 0;
}

bool alive(pid_t pid, unsigned long long start) {
    const auto now = process_stat(pid);
    return now && now->start == start && now->state != 'Z';
}

// The children this process waits for itself; every other child that has
// ended is an orphan of a run, reparented here, which nobody else reaps.
struct Waited {
    std::shared_mutex starting;
    std::mutex mutex;
    std::multimap<pid_t, std::string> pids;  // and the value of each one's mark variable
};

Waited& waited() {
    static Waited* instance = new Waited;  // children may end while the process does
    return *instance;
}

void reap_orphans(const std::vector<pid_t>& zombies) {
    if (zombies.empty()) return;
    Waited& w = waited();
    const std::unique_lock starting(w.starting);
    const std::lock_guard lock(w.mutex);
    for (pid_t pid : zombies)
        if (w.pids.count(pid) == 0) (void)::waitpid(pid, nullptr, WNOHANG);
}

// The pids a process's threads list as their children; false when the
// process is gone or the kernel keeps no such lists.
bool children_of(pid_t pid, std::vector<pid_t>& out) {
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    const posix::Dir threads(::opendir(task.c_str()));
    if (!threads) return false;
    bool listed = false;
    while (const dirent* entry = ::readdir(threads.get())) {
        const std::string_view tid = entry->d_name;
        if (tid.empty() || tid.find_first_not_of("0123456789") != std::string_view::npos) continue;
        const std::string path = task + "/" + std::string(tid) + "/children";
        if (::access(path.c_str(), R_OK) != 0) continue;
        listed = true;
        const std::string text = read_whole(path);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find(' ', at), text.size());
            if (end > at) out.push_back(static_cast<pid_t>(std::stol(text.substr(at, end - at))));
            at = end + 1;
        }
    }
    return listed;
}

// Calls `each` for every descendant of this process, found from the lists of
// children that each thread has: the few processes below the suite rather
// than every process of the machine. False where the kernel keeps no such
// lists (all of /proc serves then). A process that ends while the lists are
// read hands its children to this process, their subreaper, so this
// process's own list is read again until it names no process not yet seen;
// one that forks meanwhile is seen by the next look, as with a listing of
// /proc. A zombie has no children left to read.
bool each_descendant(const std::function<void(pid_t, const ProcessStat&)>& each) {
    std::vector<pid_t> queue;
    std::unordered_set<pid_t> visited;
    for (;;) {
        std::vector<pid_t> own;
        if (!children_of(::getpid(), own)) return false;
        for (pid_t pid : own)
            if (!visited.contains(pid)) queue.push_back(pid);
        if (queue.empty()) return true;
        while (!queue.empty()) {
            const pid_t pid = queue.back();
            queue.pop_back();
            if (!visited.insert(pid).second) continue;
            const auto stat = process_stat(pid);
            if (!stat) continue;  // gone: what it left is ours now, and read again above
            each(pid, *stat);
            if (stat->state != 'Z' && stat->state != 'X') (void)children_of(pid, queue);
        }
    }
}

// Whether a process that lost its parent may hang below this process. The
// kernel hands an orphan to its subreaper's first live thread, the leader
// here, so once the runs it came from have ended, whatever of them is alive
// is listed in the leader's children or below them; an empty list says that
// nothing is. True when that list cannot be read.
bool orphans_below() {
    const std::string path = "/proc/self/task/" + std::to_string(::getpid()) + "/children";
    if (::access(path.c_str(), R_OK) != 0) return true;
    return !read_whole(path).empty();
}

// One look at the descendants of this process (`whole`: at every process
// /proc lists): the live processes that are `mark`'s, and the ended children
// of this process. False when /proc cannot be read.
struct Seen {
    std::vector<std::pair<pid_t, unsigned long long>> owned;
    std::vector<pid_t> zombie_children;
    // A descendant's environment could not be told (see Carries::unknown).
    bool unsure = false;
};

bool look(std::string_view mark, Seen& seen, bool whole) {
    std::unordered_map<pid_t, ProcessStat> all;
    const auto note = [&](pid_t pid, const ProcessStat& stat) { all.emplace(pid, stat); };
    if (whole || !each_descendant(note)) {
        all.clear();
        if (!each_process(note)) return false;
    }
    const pid_t self = ::getpid();
    // The live run children and their marks: what runs below one is its run's.
    std::unordered_map<pid_t, std::string> runs;
    {
        Waited& w = waited();
        const std::lock_guard lock(w.mutex);
        for (const auto& [pid, marks] : w.pids) runs.emplace(pid, marks);
    }
    // 1: the mark's, 0: not, for the processes asked about so far.
    std::unordered_map<pid_t, char> known;
    const std::function<bool(pid_t)> owned = [&](pid_t pid) -> bool {
        if (pid == self || pid <= 1) return false;
        const auto found = all.find(pid);
        if (found == all.end()) return false;
        if (const auto k = known.find(pid); k != known.end()) return k->second != 0;
        known[pid] = 0;  // a loop of parents ends here
        // Only below this process: a process elsewhere is never ours.
        pid_t top = pid;
        pid_t up = found->second.parent;
        while (up != self && up > 1) {
            const auto next = all.find(up);
            if (next == all.end()) break;
            top = up;
            up = next->second.parent;
        }
        bool mine = false;
        if (const auto run = runs.find(top); up == self && run != runs.end()) {
            mine = lists(run->second, mark);
        } else if (up == self) {
            const Carries mark_of = carries(pid, mark);
            seen.unsure = seen.unsure || mark_of == Carries::unknown;
            mine = mark_of == Carries::yes || owned(found->second.parent);
        }
        known[pid] = mine ? 1 : 0;
        return mine;
    };
    for (const auto& [pid, stat] : all) {
        if (stat.state == 'Z' || stat.state == 'X') {
            if (stat.parent == self) seen.zombie_children.push_back(pid);
        } else if (owned(pid)) {
            seen.owned.emplace_back(pid, stat.start);
        }
    }
    return true;
}

}  // namespace

std::optional<ProcessStat> process_stat(pid_t pid) {
    const std::string stat = read_whole("/proc/" + std::to_string(pid) + "/stat");
    // "pid (comm) state ppid pgrp ...": comm may hold anything but ends at the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    ProcessStat s;
    int parent = 0, group = 0;
    if (std::sscanf(stat.c_str() + close + 1,
                    " %c %d %d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                    &s.state, &parent, &group, &s.start) != 4)
        return std::nullopt;
    s.parent = parent;
    s.group = group;
    return s;
}

bool each_process(const std::function<void(pid_t, const ProcessStat&)>& each) {
    const posix::Dir proc(::opendir("/proc"));
    if (!proc) return false;
    for (;;) {
        const dirent* entry = ::readdir(proc.get());
        if (entry == nullptr) return true;
        const std::string_view name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(std::string(name)));
        if (const auto stat = process_stat(pid)) each(pid, *stat);
    }
}

RunMark mark_run(ProcessOwner& owner) {
    static std::atomic<std::uint64_t> runs{0};
    (void)subreaper();
    owner.state().used = true;
    RunMark made;
    made.mark = process_mark() + ":" + std::to_string(owner.state().id) + ":" + std::to_string(++runs);
    made.value = made.mark;
    if (const char* inherited = std::getenv(owner_mark_var); inherited && *inherited)
        made.value = std::string(inherited) + "," + made.mark;
    return made;
}

EndedProcesses end_marked(std::string_view mark, std::chrono::milliseconds patience, bool whole) {
    EndedProcesses ended;
    if (!whole && !orphans_below()) return ended;
    const auto give_up = std::chrono::steady_clock::now() + patience;
    std::set<std::pair<pid_t, unsigned long long>> killed;
    // A process forked just before its parent was ended is seen by the next look.
    bool looked_again = false;
    bool acted = false;
    for (;;) {
        Seen seen;
        if (!look(mark, seen, whole)) {
            ended.error = custom_error(ErrorKind::other, "the processes cannot be listed: /proc cannot be read");
            return ended;
        }
        reap_orphans(seen.zombie_children);
        if (seen.owned.empty() && seen.unsure && !looked_again) {
            // Once more, after any exec under way has surely ended.
            looked_again = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (seen.owned.empty()) return ended;
        if (acted && std::chrono::steady_clock::now() >= give_up) {
            ended.error = custom_error(ErrorKind::other, std::to_string(seen.owned.size()) +
                                                             " of the processes would not end");
            return ended;
        }
        for (const auto& [pid, start] : seen.owned) (void)kill_exactly(pid, start);
        acted = true;
        // Until they are gone: the next look would find them again.
        auto pause = std::chrono::milliseconds(1);
        while (std::chrono::steady_clock::now() < give_up &&
               std::any_of(seen.owned.begin(), seen.owned.end(),
                           [](const auto& p) { return alive(p.first, p.second); })) {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(10));
        }
        // Each that was found alive and is gone now counts once, also one that
        // ended as what it waited for was ended first.
        for (const auto& p : seen.owned)
            if (!alive(p.first, p.second) && killed.insert(p).second) ++ended.count;
    }
}

std::shared_lock<std::shared_mutex> starting_child() { return std::shared_lock(waited().starting); }

void note_waited(pid_t pid, std::string marks) {
    Waited& w = waited();
    const std::lock_guard lock(w.mutex);
    w.pids.emplace(pid, std::move(marks));
}

void forget_waited(pid_t pid) {
    Waited& w = waited();
    const std::lock_guard lock(w.mutex);
    if (const auto at = w.pids.find(pid); at != w.pids.end()) w.pids.erase(at);
}

// Every process /proc lists is looked at: the runs were ended a moment ago,
// and their processes are on their way out.
void end_every_owners_processes() {
    (void)end_marked(process_mark() + ":", std::chrono::milliseconds(0), true);
}

}  // namespace detail

namespace {
// How long an owner waits for what it ended to be gone.
constexpr std::chrono::milliseconds owner_patience{5000};
}  // namespace

ProcessOwner::ProcessOwner() : state_(new State) {
    static std::atomic<std::uint64_t> owners{0};
    state_->id = ++owners;
}

ProcessOwner::~ProcessOwner() { (void)end_all(); }

EndedProcesses ProcessOwner::end_all() {
    if (!state_->used.exchange(false)) return {};
    EndedProcesses ended = detail::end_marked(
        detail::process_mark() + ":" + std::to_string(state_->id) + ":", owner_patience);
    if (ended.error) state_->used = true;  // looked for again next time
    return ended;
}

bool finds_every_process() {
    static const bool found = detail::subreaper() && ::access("/proc/self/environ", R_OK) == 0;
    return found;
}

}  // namespace platform
