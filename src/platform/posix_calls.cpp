#include "posix_calls.hpp"

#include <unistd.h>

namespace platform::detail {

PosixCalls& posix_calls() {
    static PosixCalls calls{::read, ::poll};
    return calls;
}

}  // namespace platform::detail
