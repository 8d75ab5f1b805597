#include "notes.hpp"

#include "golden_store.hpp"
#include "platform/system.hpp"
#include "sandbox.hpp"
#include "tool.hpp"

namespace golden {

void write_run_notes() {
    note_missing_golden_dir();
    platform::init_console();
    for (const auto& note : {tool_choice_note(), temp_folder_note()})
        // Only advice: the run goes on whether or not it could be written.
        if (note) (void)platform::write_stream(platform::Stream::err, "note: " + *note + "\n");
}

}  // namespace golden
