// Linux: the owner of every process its runs start (owner.hpp), through the
// runs' marks (run_marks_linux.hpp), this process as the subreaper of its
// runs, and /proc (proc_linux.hpp). The search for an owner's processes
// (find_owned) and their end (end_marked) live here.

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/process/exact_kill_linux.hpp"
#include "platform/process/owner_posix.hpp"
#include "platform/process/proc_linux.hpp"
#include "platform/process/run_marks_linux.hpp"
#include "platform/process/waited_children_posix.hpp"

namespace platform {

struct ProcessOwner::State {
    std::uint64_t id = 0;
    // A run was made since the last end_all.
    std::atomic<bool> used{false};
};

namespace detail {
namespace {

// Once per process; the runs' orphans are then ours to reap.
bool subreaper() {
    static const bool made = ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
    return made;
}

// Whether a process that lost its parent may hang below this process. The
// kernel hands an orphan to its subreaper's first live thread, the leader
// here, so once the runs it came from have ended, whatever of them is alive
// is listed in the leader's children or below them; an empty list says that
// nothing is. True when that list cannot be read.
bool orphans_below() {
    const std::string path = "/proc/self/task/" + std::to_string(::getpid()) + "/children";
    if (::access(path.c_str(), R_OK) != 0) return true;
    return !read_proc_file(path).empty();
}

// What one search found: the live processes that are a mark's, and the
// ended children of this process.
struct Found {
    std::vector<std::pair<pid_t, unsigned long long>> owned;
    std::vector<pid_t> zombie_children;
    // A descendant's environment could not be told (see Carries::unknown).
    bool unsure = false;
};

// One search of the descendants of this process (`whole`: of every process
// /proc lists) for what is `mark`'s. False when /proc cannot be read.
bool find_owned(std::string_view mark, Found& found, bool whole) {
    std::unordered_map<pid_t, ProcessStat> all;
    const auto note = [&](pid_t pid, const ProcessStat& stat) { all.emplace(pid, stat); };
    if (whole || !each_descendant(note)) {
        all.clear();
        if (!each_process(note)) return false;
    }
    const pid_t self = ::getpid();
    // The live run children and their marks: what runs below one is its run's.
    const std::unordered_map<pid_t, std::string> runs = waited_run_marks();
    // 1: the mark's, 0: not, for the processes asked about so far.
    std::unordered_map<pid_t, char> known;
    const std::function<bool(pid_t)> owned = [&](pid_t pid) -> bool {
        if (pid == self || pid <= 1) return false;
        const auto at = all.find(pid);
        if (at == all.end()) return false;
        if (const auto k = known.find(pid); k != known.end()) return k->second != 0;
        known[pid] = 0;  // a loop of parents ends here
        // Only below this process: a process elsewhere is never ours.
        pid_t top = pid;
        pid_t up = at->second.parent;
        while (up != self && up > 1) {
            const auto next = all.find(up);
            if (next == all.end()) break;
            top = up;
            up = next->second.parent;
        }
        bool mine = false;
        if (const auto run = runs.find(top); up == self && run != runs.end()) {
            mine = marks_hold(run->second, mark);
        } else if (up == self) {
            const Carries mark_of = environment_carries(pid, mark);
            found.unsure = found.unsure || mark_of == Carries::unknown;
            mine = mark_of == Carries::yes || owned(at->second.parent);
        }
        known[pid] = mine ? 1 : 0;
        return mine;
    };
    for (const auto& [pid, stat] : all) {
        if (stat.state == 'Z' || stat.state == 'X') {
            if (stat.parent == self) found.zombie_children.push_back(pid);
        } else if (owned(pid)) {
            found.owned.emplace_back(pid, stat.start);
        }
    }
    return true;
}

}  // namespace

std::optional<RunMark> mark_run(ProcessOwner& owner) {
    (void)subreaper();
    owner.state().used = true;
    RunMark made;
    made.mark = new_run_mark(owner.state().id);
    made.value = made.mark;
    if (const auto inherited = env_native(process_owner_var.name); inherited && !inherited->empty())
        made.value = *inherited + "," + made.mark;
    return made;
}

EndedProcesses end_marked(std::string_view mark, std::chrono::milliseconds patience, bool whole) {
    EndedProcesses ended;
    if (!whole && !orphans_below()) return ended;
    const auto give_up = std::chrono::steady_clock::now() + patience;
    std::set<std::pair<pid_t, unsigned long long>> killed;
    // A process forked just before its parent was ended is seen by the next search.
    bool searched_again = false;
    bool acted = false;
    for (;;) {
        Found found;
        if (!find_owned(mark, found, whole)) {
            ended.error = custom_error(ErrorKind::other, "the processes cannot be listed: /proc cannot be read");
            return ended;
        }
        reap_orphans(found.zombie_children);
        if (found.owned.empty() && found.unsure && !searched_again) {
            // Once more, after any exec under way has surely ended.
            searched_again = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (found.owned.empty()) return ended;
        if (acted && std::chrono::steady_clock::now() >= give_up) {
            ended.error = custom_error(ErrorKind::other, std::to_string(found.owned.size()) +
                                                             " of the processes would not end");
            return ended;
        }
        for (const auto& [pid, start] : found.owned) (void)kill_exactly(pid, start);
        acted = true;
        // Until they are gone: the next search would find them again.
        auto pause = std::chrono::milliseconds(1);
        while (std::chrono::steady_clock::now() < give_up &&
               std::any_of(found.owned.begin(), found.owned.end(),
                           [](const auto& p) { return alive_since(p.first, p.second); })) {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(10));
        }
        // Each that was found alive and is gone now counts once, also one that
        // ended as what it waited for was ended first.
        for (const auto& p : found.owned)
            if (!alive_since(p.first, p.second) && killed.insert(p).second) ++ended.count;
    }
}

bool group_has_live_member(pid_t group) {
    bool found = false;
    // /proc unreadable: no way to tell a zombie, taken as ended.
    (void)each_process([&](pid_t, const ProcessStat& stat) {
        found = found || (stat.group == group && stat.state != 'Z' && stat.state != 'X');
    });
    return found;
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
    EndedProcesses ended = detail::end_marked(detail::owner_mark(state_->id), owner_patience);
    if (ended.error) state_->used = true;  // looked for again next time
    return ended;
}

bool finds_every_process() {
    static const bool found = detail::subreaper() && ::access("/proc/self/environ", R_OK) == 0;
    return found;
}

}  // namespace platform
