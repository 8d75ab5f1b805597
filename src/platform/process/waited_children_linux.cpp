#include <sys/wait.h>

#include <map>

#include "platform/process/waited_children_posix.hpp"

namespace platform::detail {
namespace {

struct Waited {
    std::shared_mutex starting;
    std::mutex mutex;
    std::multimap<pid_t, std::string> pids;  // and the value of each one's mark variable
};

Waited& waited() {
    static Waited* instance = new Waited;  // children may end while the process does
    return *instance;
}

}  // namespace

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

std::unordered_map<pid_t, std::string> waited_run_marks() {
    Waited& w = waited();
    const std::lock_guard lock(w.mutex);
    std::unordered_map<pid_t, std::string> runs;
    for (const auto& [pid, marks] : w.pids) runs.emplace(pid, marks);
    return runs;
}

void reap_orphans(const std::vector<pid_t>& zombies) {
    if (zombies.empty()) return;
    Waited& w = waited();
    const std::unique_lock starting(w.starting);
    const std::lock_guard lock(w.mutex);
    for (pid_t pid : zombies)
        if (w.pids.count(pid) == 0) (void)::waitpid(pid, nullptr, WNOHANG);
}

}  // namespace platform::detail
