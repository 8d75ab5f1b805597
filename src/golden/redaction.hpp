#pragma once
// Golden text of a case is compared through redactions: a placeholder such as
// "[HOME]" stands for a value that differs from run to run (the sandbox home,
// the tool's path), "[..]" for any text within a line, and a line "..." for
// any lines, none included. A placeholder's value is matched with forward or
// back slashes alike, and only at a path boundary, so that the folder
// "/build" is not found in "!**/build" nor in "/builds". An update writes the
// placeholders back where the run printed their values, and keeps each old
// line that still matches where it stands, wildcards and all.

#include <string>
#include <string_view>
#include <vector>

namespace golden {

struct Placeholder {
    std::string name;   // as golden text writes it: "[HOME]"
    std::string value;  // UTF-8; an empty value is never matched
};

// Where values overlap (the home lies in the temporary folder), an update
// writes the one with the longest value.
using Redactions = std::vector<Placeholder>;

// Whether the run's text is what the golden text says.
bool redacted_match(std::string_view golden, std::string_view actual, const Redactions& redactions);

// The run's text with each placeholder written where it names the value, and
// the rest of that path with forward slashes, so that golden text is the
// same on every system.
std::string redact(std::string_view actual, const Redactions& redactions);

// What an update writes: the old golden lines that still match where they
// stand (a line "..." takes what it still covers), the run's other lines
// redacted. Golden text that matches as a whole comes back unchanged.
std::string updated_golden(std::string_view old_golden, std::string_view actual, const Redactions& redactions);

}  // namespace golden
