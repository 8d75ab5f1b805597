#pragma once
// The notes written on standard error before the report, about settings a
// user can put right.

#include <optional>
#include <string>

namespace golden {

// When DREL_BINARY is set but cannot be used, a note for the user saying so.
std::optional<std::string> tool_choice_note();

// When DREL_BINARY names another tool than the default one, a note naming the
// tool the direct runs start and the default one that the pipeline tests
// start all the same; written once, when the first pipeline test builds its run.
std::optional<std::string> pipeline_tool_note();

// Notes on standard error, written once before the report, about settings a
// user can put right: where the package was found (or every place looked at,
// when none holds it), a DREL_BINARY that cannot be used, and a temporary
// folder that cannot hold the sandbox homes. They only advise: the report and
// the failures' own texts stay as they are.
void write_run_notes();

// "note: <note>" and a line feed on standard error.
void write_note(const std::string& note);

// Writes pipeline_tool_note, when there is one, the first time it is called.
void note_pipeline_tool_once();

}  // namespace golden
