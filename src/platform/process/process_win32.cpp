#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/base/thread.hpp"
#include "platform/base/win32_calls.hpp"
#include "platform/base/win32_handle.hpp"
#include "platform/process/child_process.hpp"
#include "platform/process/launch_win32.hpp"
#include "platform/process/owner_win32.hpp"

namespace platform {

namespace {

using win32::Handle;
using win32::Launch;

// Held from making a child's pipe ends inheritable until they are closed again
// after CreateProcessW, so that a child started at the same moment on another
// thread cannot inherit them. PROC_THREAD_ATTRIBUTE_HANDLE_LIST says the same
// to Windows for our children; the lock also covers a child that some other
// code in the process starts without such a list.
std::mutex& spawn_mutex() {
    static std::mutex mutex;
    return mutex;
}

struct Pipe {
    Handle read_end;
    Handle write_end;
};

// Neither end is inheritable when made. A 1 MiB buffer (the size asked of
// POSIX pipes too) drains a chatty child about 1.5 times as fast under Wine
// as the default one; a run that writes little never fills it.
Result<Pipe> make_pipe() {
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    if (!::CreatePipe(&r, &w, nullptr, 1 << 20)) return last_os_error();
    return Pipe{Handle(r), Handle(w)};
}

// Reads to the end of the stream, which a pipe reports as ERROR_BROKEN_PIPE
// once every writer has closed it. A zero-byte read is someone's zero-byte
// write, not the end. Another error is the run's: the stream is not whole.
// So is one in keeping the bytes; the rest is then read and dropped, so that
// the child is not left blocked on a full pipe.
void read_to_end(HANDLE pipe, CapturedStream& out, Status& read) {
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(pipe, buf, sizeof buf, &n, nullptr)) {
            if (::GetLastError() != ERROR_BROKEN_PIPE && read) read = last_os_error();
            return;
        }
        if (!read) continue;
        if (Status kept = out.append(std::string_view(buf, n)); !kept) read = std::move(kept);
    }
}

// The storage and lifetime of a PROC_THREAD_ATTRIBUTE_LIST.
class AttributeList {
public:
    AttributeList() = default;
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
    ~AttributeList() {
        if (initialized_) ::DeleteProcThreadAttributeList(get());
    }
    Status init(DWORD count) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, count, 0, &size);  // asks for the size
        storage_.resize(size);
        if (!::InitializeProcThreadAttributeList(get(), count, 0, &size)) return last_os_error();
        initialized_ = true;
        return ok_status();
    }
    LPPROC_THREAD_ATTRIBUTE_LIST get() {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    }

private:
    std::vector<unsigned char> storage_;
    bool initialized_ = false;
};

struct Child {
    Handle process;
};

// The job object that holds one child and every process it starts. While the
// run goes on, closing the job (even by this process's sudden end) ends them
// all. After a run with an owner the owner keeps the job, and with it what
// the run left running; a run without one lets go of them, so that they live
// on as they would without the job.
class Job {
public:
    static Result<Job> create() {
        Handle job(::CreateJobObjectW(nullptr, nullptr));
        if (!job) return last_os_error();
        Job made(std::move(job));
        if (Status limited = made.set_kill_on_close(true); !limited) return limited.error();
        return made;
    }
    Job(Job&&) noexcept = default;
    Job& operator=(Job&&) = delete;
    ~Job() {
        if (job_ && !ended_) (void)set_kill_on_close(false);
    }

    HANDLE get() const { return job_.get(); }
    // Every process in it ends now; they stay ended when the job is closed.
    void end_all() {
        ended_ = true;
        detail::win32_calls().terminate_job(job_.get(), 1);
    }
    // For an owner, which ends what is left in it: closing it still does.
    win32::Handle keep() { return std::move(job_); }

private:
    explicit Job(Handle job) : job_(std::move(job)) {}
    Status set_kill_on_close(bool on) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = on ? JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE : 0;
        if (!::SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits,
                                       sizeof limits))
            return last_os_error();
        return ok_status();
    }

    Handle job_;
    bool ended_ = false;
};

// The child's ends of its three pipes, or copies of our own streams.
struct ChildEnds {
    Handle in, out, err;
};

// Starts the child with its three ends, and closes our copies of those ends
// before the lock is released. With a job the child is created in it
// (PROC_THREAD_ATTRIBUTE_JOB_LIST): there is no moment when it, or anything
// it starts, is outside, not even when this process ends at once.
// `program` is the command's, for errors; `creation`: more creation flags.
Result<Child> spawn(Launch& launch, const std::filesystem::path& program, ChildEnds& child_ends,
                    HANDLE job = nullptr, DWORD creation = 0) {
    std::lock_guard lock(spawn_mutex());
    struct CloseEnds {
        ChildEnds& ends;
        ~CloseEnds() { ends = {}; }
    } close_ends{child_ends};

    HANDLE ends[3] = {child_ends.in.get(), child_ends.out.get(), child_ends.err.get()};
    for (HANDLE h : ends)
        if (!::SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) return last_os_error();

    AttributeList attributes;
    if (Status made = attributes.init(job != nullptr ? 2 : 1); !made) return made.error();
    // Each handle once: the three ends are three different pipes.
    if (!::UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, ends,
                                     sizeof ends, nullptr, nullptr))
        return last_os_error();
    if (job != nullptr &&
        !::UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job, sizeof job, nullptr,
                                     nullptr))
        return last_os_error();

    STARTUPINFOEXW info{};
    info.StartupInfo.cb = sizeof info;
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = ends[0];
    info.StartupInfo.hStdOutput = ends[1];
    info.StartupInfo.hStdError = ends[2];
    info.lpAttributeList = attributes.get();

    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | creation;
    PROCESS_INFORMATION pi{};
    const BOOL created = detail::win32_calls().create_process(launch.path.c_str(), launch.line.data(), nullptr,
                                                              nullptr, TRUE, flags, launch.env_block.data(), nullptr,
                                                              &info.StartupInfo, &pi);
    const DWORD error = ::GetLastError();
    Handle thread(pi.hThread);
    Child child{Handle(pi.hProcess)};
    if (!created) return os_error(error, program);
    if (!child.process)
        return custom_error(ErrorKind::other, "the process was created without a process handle", program);
    return child;
}

// A handle of our own on one of this process's standard streams, for a child
// to inherit; the stream itself stays open here.
Result<Handle> std_handle_copy(DWORD which) {
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(which), ::GetCurrentProcess(), &copy, 0,
                           FALSE, DUPLICATE_SAME_ACCESS))
        return last_os_error();
    return Handle(copy);
}

}  // namespace

namespace detail {

struct ChildProcess::State {
    Job job;
    Handle process;
    Handle in;  // our ends of its three pipes
    Handle out;
    Handle err;
    ProcessOwner* owner = nullptr;

    // With an owner, the job goes to it: what the run left stays held.
    ~State() {
        if (owner) keep_job(*owner, job.keep());
    }
};

Result<ChildProcess> ChildProcess::start(const Command& command) {
    auto launch = win32::launch_of(command);
    if (!launch) return launch.error();
    Launch& l = launch.value();

    auto made = make_child_pipes(make_pipe);
    if (!made) return made.error();
    auto& pipes = made.value();
    auto job = Job::create();
    if (!job) return job.error();

    ChildEnds ends{std::move(pipes.in.read_end), std::move(pipes.out.write_end), std::move(pipes.err.write_end)};
    auto child = spawn(l, command.program, ends, job.value().get());
    if (!child) return child.error();
    return ChildProcess(std::unique_ptr<State>(new State{
        std::move(job).value(), std::move(child.value().process), std::move(pipes.in.write_end),
        std::move(pipes.out.read_end), std::move(pipes.err.read_end), command.owner}));
}

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&& other) noexcept = default;
ChildProcess::~ChildProcess() = default;

TreeEnd ChildProcess::tree_end() const {
    // The job ends the whole tree at once: there is no gentler request to a
    // process without a window or a console of its own.
    const auto end_all = [&job = state_->job] { job.end_all(); };
    return {end_all, end_all};
}

void ChildProcess::close_input() { state_->in.reset(); }

void ChildProcess::write_input(std::string_view bytes) {
    // A broken pipe once the child has closed its end: what it read is what it got.
    (void)win32::write_all(state_->in.get(), bytes);
    state_->in.reset();
}

// One reader thread for each stream.
Status ChildProcess::drain(RunResult& result) {
    State& s = *state_;
    Status out_read = ok_status();
    Status err_read = ok_status();
    auto out = start_thread(read_to_end, s.out.get(), std::ref(result.stdout_bytes), std::ref(out_read));
    if (!out) {
        s.out.reset();
        s.err.reset();
        return out.error();
    }
    auto err = start_thread(read_to_end, s.err.get(), std::ref(result.stderr_bytes), std::ref(err_read));
    if (!err) s.err.reset();
    out.value().join();
    if (!err) return err.error();
    err.value().join();
    if (!out_read) return out_read;
    return err_read;
}

Status ChildProcess::wait(ExitStatus& status) {
    const HANDLE process = state_->process.get();
    if (::WaitForSingleObject(process, INFINITE) == WAIT_FAILED) return last_os_error();
    DWORD code = 0;
    if (!::GetExitCodeProcess(process, &code)) return last_os_error();
    status.code = static_cast<std::uint32_t>(code);
    return ok_status();
}

bool ChildProcess::wait_tree(std::chrono::milliseconds after_kill) {
    return wait_job_empty(state_->job.get(), after_kill);
}

bool ChildProcess::reaches_every_process() const { return true; }

Status start_on_own_streams(const Command& command, bool leave_group) {
    auto launch = win32::launch_of(command);
    if (!launch) return launch.error();
    Launch& l = launch.value();

    ChildEnds ends;
    for (auto [end, which] : {std::pair{&ends.in, STD_INPUT_HANDLE}, std::pair{&ends.out, STD_OUTPUT_HANDLE},
                              std::pair{&ends.err, STD_ERROR_HANDLE}}) {
        auto copy = std_handle_copy(which);
        if (!copy) return copy.error();
        *end = std::move(copy).value();
    }
    // spawn closes our copies of the ends and the process handle goes here:
    // nothing of the child stays with us.
    auto child = spawn(l, command.program, ends, nullptr,
                       leave_group ? CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS : 0);
    if (!child) return child.error();
    return ok_status();
}

}  // namespace detail

}  // namespace platform
