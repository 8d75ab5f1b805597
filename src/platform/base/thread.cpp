#include "platform/base/thread.hpp"

#include <atomic>

namespace platform {
namespace {

// Starts left until one fails; 0: none fails.
std::atomic<unsigned> starts_until_refusal{0};

}  // namespace

bool detail::thread_start_refused() {
    unsigned left = starts_until_refusal.load(std::memory_order_relaxed);
    while (left != 0 && !starts_until_refusal.compare_exchange_weak(left, left - 1)) {
    }
    return left == 1;
}

void fail_thread_start(unsigned nth) { starts_until_refusal.store(nth); }

}  // namespace platform
