#include "platform/base/win32_calls.hpp"

namespace platform::detail {

Win32Calls& win32_calls() {
    static Win32Calls calls{::CreateProcessW, ::TerminateJobObject, ::GetModuleFileNameW};
    return calls;
}

}  // namespace platform::detail
