#include "harness/run/output.hpp"

#include "harness/base/console_lock.hpp"
#include "harness/run/test_context.hpp"
#include "platform/system/console.hpp"
#include "platform/system/system.hpp"

namespace harness {

void test_print(std::string_view text) {
    if (TestContext* context = current_test()) {
        write_test_output(*context, text);
        return;
    }
    // Outside a running test (a helper used on its own): plain standard output,
    // which has nowhere to report a failed write to.
    std::lock_guard lock(console_mutex());
    (void)platform::write_stream(platform::Stream::out, text);
}

}  // namespace harness
