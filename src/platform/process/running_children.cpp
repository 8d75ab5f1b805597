#include "platform/process/running_children.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/process/owner.hpp"

namespace platform::detail {
namespace {

// Never destroyed: an interrupt may come while the process is ending.
struct Registry {
    std::mutex mutex;
    std::vector<RunningChild*> children;
    bool closed = false;
};

Registry& registry() {
    static Registry* instance = new Registry;
    return *instance;
}

}  // namespace

Result<std::unique_ptr<RunningChild>> RunningChild::open() {
    std::unique_ptr<RunningChild> child(new RunningChild);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (r.closed)
        return custom_error(ErrorKind::interrupted, "not started: the process was interrupted");
    r.children.push_back(child.get());
    child->listed_ = true;
    return child;
}

RunningChild::~RunningChild() { close(); }

void RunningChild::close() {
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        if (listed_) std::erase(r.children, this);
        listed_ = false;
    }
    // What ends the tree may refer to what the child's owner frees next.
    std::lock_guard lock(mutex_);
    end_.reset();
}

void RunningChild::attach(TreeEnd end) {
    std::lock_guard lock(mutex_);
    end_ = std::move(end);
    if (reason_ != EndReason::none) end_->terminate();
    if (forced_) end_->kill();
}

void RunningChild::request_end(EndReason why) {
    std::lock_guard lock(mutex_);
    if (reason_ == EndReason::none) reason_ = why;
    if (end_) end_->terminate();
}

void RunningChild::force_end() {
    std::lock_guard lock(mutex_);
    forced_ = true;
    if (end_) end_->kill();
}

EndReason RunningChild::reason() const {
    std::lock_guard lock(mutex_);
    return reason_;
}

void RunningChild::finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    finished_changed_.notify_all();
}

bool RunningChild::wait_finished_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return finished_changed_.wait_until(lock, deadline, [this] { return finished_; });
}

void end_all_children() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.closed = true;
    for (RunningChild* child : r.children) child->request_end(EndReason::interrupt);
}

void force_end_all_children() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (RunningChild* child : r.children) child->force_end();
}

}  // namespace platform::detail

namespace platform {

std::string stopped_with(bool every_process) {
    return every_process ? "stopped with every process it started"
                         : "stopped with the processes that stayed in its process group";
}

}  // namespace platform

namespace platform::detail {

std::optional<Error> end_error(EndReason reason, std::optional<std::chrono::milliseconds> limit,
                               bool tree_gone, bool every) {
    // Not timed_out nor interrupted: those kinds say that everything was stopped.
    const std::string limit_text = "its time limit of " + std::to_string(limit ? limit->count() : 0) + " ms";
    if (reason != EndReason::none && !tree_gone)
        return custom_error(ErrorKind::other,
                            (reason == EndReason::time_limit ? "after " + limit_text : std::string("after an interrupt")) +
                                ", some process it started could not be ended");
    const std::string stopped = stopped_with(every);
    switch (reason) {
        case EndReason::none: return std::nullopt;
        case EndReason::time_limit:
            return custom_error(ErrorKind::timed_out, stopped + " after " + limit_text);
        case EndReason::interrupt:
            return custom_error(ErrorKind::interrupted, stopped + ": the process was interrupted");
    }
    return std::nullopt;
}

}  // namespace platform::detail
