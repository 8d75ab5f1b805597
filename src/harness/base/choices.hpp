#pragma once
// The small choices a run is made with, apart from the command line that
// spells them, so that the report formats and the selection can name them.
// The option that sets one names its values in the order they are listed
// here ("auto|always|never" in the option table).

namespace harness {

enum class ColorChoice { auto_detect, always, never };
enum class ReportFormat { pretty, terse, json, junit };
enum class RunIgnored { no, yes, only };

}  // namespace harness
