#pragma once
// A scenario written as a file of the golden folder, `<case>.case`: the runs
// of the tool in order, what each is given, and the checks of the run before
// them. Read with the standard library alone; every directive and an example
// are in docs/case-files.md.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace golden {

// The systems a case can be limited to, or a line of it made for.
enum class CaseSystem { on_linux, on_windows };

// The system this suite program was built for.
CaseSystem this_system();
std::string_view system_name(CaseSystem system);

// One step of a case, in the order written: a run, what the next runs get,
// a file placed in the home, or a check of the latest run.
struct CaseStep {
    enum class Kind {
        run,         // the tool, started directly with `words` as its arguments
        pipe,        // bash -c "echo MESSAGE | drel deliver TARGET SENDER": words = message, target, sender
        env,         // `name`=`text` for the later runs
        unset,       // `name` removed from the environment of the later runs
        file,        // `text` written to `path` in the home
        exit_code,   // the exit code, against golden file `golden`
        stdout_all,  // the whole standard output, against `golden`
        stderr_all,  // the whole standard error, against `golden`
        stderr_has,  // `text` found in the decoded standard error
        exists,      // `path` is an entry of the home
        missing,     // `path` is no entry of the home
        contents,    // the file `path` of the home, against `golden`
    };
    Kind kind;
    unsigned line = 0;  // where it stands in the file, from 1
    std::vector<std::string> words;
    std::string name;
    std::string text;
    std::string path;                  // relative to the home, with forward slashes
    std::string golden;                // a file of the golden folder
    std::optional<std::string> input;  // run, pipe: the standard input given
    unsigned run = 0;                  // run, pipe: its number; a check: the run it judges
};

// Why a case file cannot run: where, and what was expected there.
struct CaseError {
    unsigned line = 0;  // 0: the file as a whole
    std::string message;
};

struct CaseFile {
    std::vector<CaseSystem> systems;  // empty: every system
    std::vector<CaseStep> steps;      // the lines for this system only
    std::optional<CaseError> error;
    bool runs_here() const;
};

// The case `case_name` from the text of its file, as `system` takes it: a
// line that begins with "[linux]" or "[windows]" is for that system alone.
CaseFile parse_case(std::string_view text, std::string_view case_name, CaseSystem system);

}  // namespace golden
