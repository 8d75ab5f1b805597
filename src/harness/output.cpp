#include "output.hpp"

#include "console_lock.hpp"
#include "platform/system/console.hpp"
#include "platform/system/system.hpp"
#include "test_context.hpp"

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
