#include "platform/base/win32_calls.hpp"

namespace platform::detail {

Win32Calls& win32_calls() {
    static Win32Calls calls{::TerminateJobObject};
    return calls;
}

}  // namespace platform::detail
