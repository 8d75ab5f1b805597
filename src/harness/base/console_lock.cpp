#include "harness/base/console_lock.hpp"

namespace harness {

std::mutex& console_mutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace harness
