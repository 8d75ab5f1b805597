#include "platform/process/owner_win32.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/base/win32_calls.hpp"

namespace platform {

struct ProcessOwner::State {
    std::mutex mutex;
    std::vector<win32::Handle> jobs;
};

namespace {

// How long an owner waits for what it ended to be gone.
constexpr std::chrono::milliseconds owner_patience{5000};

// Every owner alive, for an end of the whole process at once. Never
// destroyed: that end may come while the process is ending.
struct Owners {
    std::mutex mutex;
    std::vector<ProcessOwner::State*> states;
};

Owners& owners() {
    static Owners* instance = new Owners;
    return *instance;
}

// The processes alive in the job; 0 when it cannot be asked.
DWORD alive_in(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                     nullptr))
        return 0;
    return accounting.ActiveProcesses;
}

}  // namespace

namespace detail {

void keep_job(ProcessOwner& owner, win32::Handle job) {
    ProcessOwner::State& s = owner.state();
    const std::lock_guard lock(s.mutex);
    s.jobs.push_back(std::move(job));
}

// TerminateJobObject does not wait for the processes to be gone: the job's
// count of live processes says when.
bool wait_job_empty(HANDLE job, std::chrono::milliseconds patience) {
    const auto give_up = std::chrono::steady_clock::now() + patience;
    DWORD pause = 1;
    for (;;) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                         nullptr))
            return false;  // not known to be gone
        if (accounting.ActiveProcesses == 0) return true;
        if (std::chrono::steady_clock::now() >= give_up) return false;
        ::Sleep(pause);
        pause = std::min<DWORD>(pause * 2, 50);
    }
}

void end_every_owners_processes() {
    Owners& o = owners();
    const std::lock_guard lock(o.mutex);
    for (ProcessOwner::State* s : o.states) {
        const std::lock_guard jobs(s->mutex);
        for (const win32::Handle& job : s->jobs) detail::win32_calls().terminate_job(job.get(), 1);
    }
}

}  // namespace detail

ProcessOwner::ProcessOwner() : state_(new State) {
    Owners& o = owners();
    const std::lock_guard lock(o.mutex);
    o.states.push_back(state_.get());
}

ProcessOwner::~ProcessOwner() {
    (void)end_all();
    Owners& o = owners();
    const std::lock_guard lock(o.mutex);
    std::erase(o.states, state_.get());
}

EndedProcesses ProcessOwner::end_all() {
    std::vector<win32::Handle> jobs;
    {
        const std::lock_guard lock(state_->mutex);
        jobs.swap(state_->jobs);
    }
    EndedProcesses ended;
    for (const win32::Handle& job : jobs) {
        const DWORD alive = alive_in(job.get());
        if (alive == 0) continue;
        if (!detail::win32_calls().terminate_job(job.get(), 1)) {
            if (!ended.error) ended.error = last_os_error();
            continue;
        }
        ended.count += alive;
        if (!detail::wait_job_empty(job.get(), owner_patience) && !ended.error)
            ended.error = custom_error(ErrorKind::other, "some of the processes would not end");
    }
    // Closed here: a process that outlived the wait ends with its job.
    return ended;
}

bool finds_every_process() { return true; }

// A job needs nothing made ahead.
void prepare_process_owners() {}

}  // namespace platform
