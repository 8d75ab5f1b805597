#pragma once
// Notes on standard error, written once before the report, about settings a
// user can put right. They only advise: the report and the failures' own
// texts stay as they are.

namespace golden {

// The golden folder's absence, the tool that DREL_BINARY picks, and a
// temporary folder that cannot hold the sandbox homes.
void write_run_notes();

}  // namespace golden
