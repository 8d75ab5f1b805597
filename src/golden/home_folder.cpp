#include "golden/home_folder.hpp"

#include <string>

#include "harness/run/test_context.hpp"
#include "platform/system/console.hpp"
#include "platform/text/text.hpp"

namespace golden {

HomeFolder::~HomeFolder() {
    if (dir_.path().empty()) return;  // moved from
    const std::string shown = platform::path_to_utf8(dir_.path());
    const platform::Status removed = dir_.remove();
    if (removed) return;
    const std::string what = "\"" + shown + "\" could not be removed: " + removed.error().display();
    if (harness::TestContext* test = harness::current_test())
        harness::write_test_note(*test, "left its sandbox home behind: " + what);
    else
        (void)platform::write_stream(platform::Stream::err, "note: the sandbox home " + what + "\n");
}

}  // namespace golden
