#include "replay.hpp"

#include <optional>
#include <system_error>
#include <type_traits>

#include "golden/home_seed.hpp"
#include "golden/quoting.hpp"
#include "golden/tool_path.hpp"
#include "platform/fs/files.hpp"
#include "platform/text/text.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// Where paths take backslashes the script is for cmd.exe, elsewhere for bash.
constexpr bool for_cmd = fs::path::preferred_separator == '\\';

// Text of the script: native text as it is where it is bytes, else UTF-8.
template <class Native>
std::string script_text(const Native& native) {
    if constexpr (std::is_same_v<Native, std::string>) return native;
    else return platform::native_to_utf8_lossy(native);
}

// The name of the replay's home in its folder, as the kept homes are named.
std::string home_name(std::size_t i) { return i == 0 ? "home" : "home-" + std::to_string(i + 1); }

// A value that lies in one of the test's homes: which one, and the rest of
// the value after the home's path.
struct InHome {
    std::size_t home;
    std::string rest;
};

std::optional<InHome> in_home(const std::string& value, const std::vector<std::string>& homes) {
    for (std::size_t i = 0; i < homes.size(); ++i) {
        const std::string& home = homes[i];
        if (home.empty() || value.compare(0, home.size(), home) != 0) continue;
        if (value.size() == home.size() || value[home.size()] == '/' || value[home.size()] == '\\')
            return InHome{i, value.substr(home.size())};
    }
    return std::nullopt;
}

// The status the kept run ended with, as the shell sees it: the exit code, or
// on POSIX 128 and the signal; nothing when the run was not made.
std::optional<std::string> kept_status(const RecordedRun& run) {
    if (!run.result) return std::nullopt;
    const platform::ExitStatus& status = run.result.value().status;
    if (status.code) return std::to_string(for_cmd ? static_cast<std::int64_t>(static_cast<std::int32_t>(*status.code))
                                                   : static_cast<std::int64_t>(*status.code & 0xFF));
    if (status.signal) return std::to_string(128 + *status.signal);
    return std::nullopt;
}

// The streams a replay compares with the kept ones, as their files and in words.
constexpr std::pair<const char*, const char*> kept_streams[] = {{"stdout", "standard output"},
                                                                 {"stderr", "standard error"}};

// The home a run was given: which of the test's homes HOME named.
std::optional<std::size_t> home_of(const platform::Command& command, const std::vector<std::string>& homes) {
    for (auto e = command.env_overrides.rbegin(); e != command.env_overrides.rend(); ++e) {
        if (e->first != "HOME") continue;
        const std::string value = script_text(e->second);
        for (std::size_t i = 0; i < homes.size(); ++i)
            if (homes[i] == value) return i;
        return std::nullopt;
    }
    return std::nullopt;
}

// Why a run has no kept status to compare with.
std::string nothing_kept(const RecordedRun& run) {
    return run.result ? "its kept run ended without an exit code, so there is nothing to compare"
                      : "the test could not make it (see error.txt), so there is nothing to compare";
}

std::string not_restored(std::size_t number) {
    return "run " + std::to_string(number) +
           ": the home before it is not kept (see left_out.txt), so it runs on the home as the runs before left it";
}

// The script's first words on itself, in the shell's comments.
std::string about(std::string_view test_name, std::string_view comment, std::string_view line_end,
                  std::string_view seed) {
    const std::string lines[] = {
        "The runs of " + std::string(test_name) + " made again, in order, in a new sandbox home seeded",
        "as the test's was (" + std::string(seed) + " beside this script), each run's home put back as",
        "it was before that run, and says whether each run's status and streams are the kept ones;",
        "ends 0 only when all are. Writes only into the temporary folder it names, and leaves that",
        "folder for you to read.",
    };
    std::string text;
    for (const auto& line : lines) text += std::string(comment) + line + std::string(line_end);
    return text;
}

// One shell's way of writing the script.
struct Dialect {
    // A word that stands for `value`, a home's path replaced by the replay's.
    virtual std::string word(const std::string& value, const std::vector<std::string>& homes) const = 0;
    virtual std::string start(std::string_view test_name) const = 0;
    virtual std::string seed_home(std::size_t i) const = 0;
    // One run, or a line that says why it cannot be made again: its home
    // put back as it was before it, when that was kept; then the run, and a
    // line that says whether its status and streams are the kept ones.
    virtual std::string run(std::size_t number, const RecordedRun& run,
                            const std::vector<std::string>& homes) const = 0;
    virtual std::string end(std::size_t homes) const = 0;
    virtual ~Dialect() = default;
};

struct Bash final : Dialect {
    std::string word(const std::string& value, const std::vector<std::string>& homes) const override {
        const auto inside = in_home(value, homes);
        if (!inside) return bash_quote(value);
        return "\"$replay/" + home_name(inside->home) + "\"" + (inside->rest.empty() ? "" : bash_quote(inside->rest));
    }
    std::string start(std::string_view test_name) const override {
        return "#!/usr/bin/env bash\n" + about(test_name, "# ", "\n", "seed/") +
               "set -u\n"
               "kept=$(cd \"$(dirname \"$0\")\" && pwd) || exit 1\n"
               "replay=$(mktemp -d \"${TMPDIR:-/tmp}/golden-replay.XXXXXX\") || exit 1\n"
               "echo \"replaying the runs of " + std::string(test_name) + " in $replay\"\n"
               "# A status as status.txt says it; past 128 it may also be a signal's.\n"
               "status_of() {\n"
               "  if [ \"$1\" -gt 128 ]; then echo \"exit status $1 (exit code $1, or ended by signal $(($1 - 128)))\"\n"
               "  else echo \"exit code $1\"; fi\n"
               "}\n"
               "matched=1\n";
    }
    std::string seed_home(std::size_t i) const override {
        return "cp -R \"$kept/seed\" \"$replay/" + home_name(i) + "\" || exit 1\n";
    }
    std::string run(std::size_t number, const RecordedRun& run,
                    const std::vector<std::string>& homes) const override {
        const platform::Command& command = run.command;
        const std::string n = std::to_string(number);
        const std::string folder = "\"$replay/run-" + n + "\"";
        std::string text = "mkdir " + folder + "\n";
        if (const auto home = home_of(command, homes); home && run.home_before) {
            const std::string at = "\"$replay/" + home_name(*home) + "\"";
            text += "rm -rf " + at + " && cp -R \"$kept/run-" + n + "/home\" " + at + " || exit 1\n";
        } else if (!run.home_before_left_out.empty()) {
            text += "echo \"" + not_restored(number) + "\"\n";
        }
        for (const auto& [name, value] : command.env_overrides)
            text += name + "=" + word(script_text(value), homes) + " \\\n";
        if (!command.env_removed.empty()) {
            text += "env";
            for (const auto& name : command.env_removed) text += " -u " + bash_quote(name);
            text += " \\\n";
        }
        text += word(script_text(command.program.native()), homes);
        for (const auto& arg : command.args) text += " " + word(arg, homes);
        // Its input as the kept files hold it.
        const std::string input = command.input ? "\"$kept/run-" + n + "/stdin\"" : "/dev/null";
        text += " \\\n  <" + input + " >" + folder + "/stdout 2>" + folder + "/stderr\n";
        text += "status=$?\nstatus_of $status >" + folder + "/status.txt\nsaid=$(status_of $status)\n";
        if (const auto kept = kept_status(run)) {
            text += "if [ $status -eq " + *kept + " ]; then said=\"$said, as kept\"; else said=\"$said, kept " + *kept +
                    ": differs\"; matched=0; fi\n";
            for (const auto& [stream, words] : kept_streams)
                text += std::string("cmp -s \"$kept/run-") + n + "/" + stream + "\" " + folder + "/" + stream +
                        " || { said=\"$said; " + words + " differs\"; matched=0; }\n";
        } else {
            text += "said=\"$said; " + nothing_kept(run) + "\"; matched=0\n";
        }
        text += "echo \"run " + n + ": $said\"\n";
        return text;
    }
    std::string end(std::size_t homes) const override {
        std::string text = "echo \"each run's status.txt, stdout and stderr are in $replay/run-<number>\"\n";
        for (std::size_t i = 0; i < homes; ++i)
            text += "echo \"the sandbox home is left in $replay/" + home_name(i) + "\"\n";
        return text + "if [ $matched = 1 ]; then echo \"every run as kept\"; exit 0; fi\n"
                      "echo \"not every run as kept\"\nexit 1\n";
    }
};

// cmd.exe reads % in a batch file even between quotes; a double quote it
// cannot take inside a quoted word at all. Each step is checked by what it
// made rather than with ||, which Wine's cmd.exe takes for a failure. The
// folder a line echoes is %shown%, the replay's folder with its carets and
// ampersands escaped: unquoted, cmd.exe would take & for the end of the
// command and ^ for an escape. % in a value is not read again, nor ! with
// delayed expansion off.
struct Cmd final : Dialect {
    static std::string escaped(const std::string& text) {
        std::string out;
        for (char c : text) out += c == '%' ? std::string("%%") : std::string(1, c);
        return out;
    }
    // Quoted as the C runtime reads a command line: backslashes before the
    // closing quote doubled.
    static std::string quoted(const std::string& text) {
        std::string out = "\"";
        std::size_t backslashes = 0;
        for (char c : text) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            out.append(backslashes, '\\');
            backslashes = 0;
            out += c;
        }
        out.append(2 * backslashes, '\\');
        return out + "\"";
    }
    std::string word(const std::string& value, const std::vector<std::string>& homes) const override {
        const auto inside = in_home(value, homes);
        if (!inside) return escaped(value);
        return "%replay%\\" + home_name(inside->home) + escaped(inside->rest);
    }
    std::string start(std::string_view test_name) const override {
        return "@echo off\r\n" + about(test_name, "rem ", "\r\n", "seed\\") +
               "setlocal DisableDelayedExpansion\r\n"
               "chcp 65001 >nul 2>&1\r\n"
               "set \"kept=%~dp0\"\r\n"
               ":pick\r\n"
               "set \"replay=%TEMP%\\golden-replay-%RANDOM%%RANDOM%\"\r\n"
               "if exist \"%replay%\" goto pick\r\n"
               "mkdir \"%replay%\"\r\n"
               "if not exist \"%replay%\\\" exit /b 1\r\n"
               "set \"shown=%replay:^=^^%\"\r\n"
               "set \"shown=%shown:&=^&%\"\r\n"
               "echo replaying the runs of " + std::string(test_name) + " in %shown%\r\n"
               "set matched=1\r\n"
               "rem fc tells two files that differ apart, unless it is a stand-in that says nothing.\r\n"
               "fc /b \"%~f0\" \"%kept%seed\\.claude\\settings.json\" >nul 2>&1\r\n"
               "set compares=%ERRORLEVEL%\r\n"
               "if \"%compares%\"==\"0\" echo the streams are not compared: fc here does not tell two files apart, "
               "so each run is judged by its status alone\r\n";
    }
    std::string seed_home(std::size_t i) const override {
        const std::string home = "%replay%\\" + home_name(i);
        return "xcopy \"%kept%seed\" \"" + home + "\\\" /e /i /q /h >nul\r\n"
               "if not exist \"" + home + "\\.claude\\\" exit /b 1\r\n";
    }
    std::string run(std::size_t number, const RecordedRun& run,
                    const std::vector<std::string>& homes) const override {
        const platform::Command& command = run.command;
        const std::string n = std::to_string(number);
        std::vector<std::string> words{script_text(command.program.native())};
        words.insert(words.end(), command.args.begin(), command.args.end());
        for (const auto& [name, value] : command.env_overrides) words.push_back(script_text(value));
        for (const auto& w : words)
            if (w.find('"') != std::string::npos)
                return "echo run " + n +
                       ": not made again, since its command holds a double quote, which cmd.exe cannot pass on\r\n"
                       "set matched=0\r\n";
        const std::string at = "%replay%\\run-" + n;
        std::string text = "mkdir \"" + at + "\"\r\n";
        if (const auto home = home_of(command, homes); home && run.home_before) {
            const std::string to = "%replay%\\" + home_name(*home);
            text += "rmdir /s /q \"" + to + "\"\r\n"
                    "xcopy \"%kept%run-" + n + "\\home\" \"" + to + "\\\" /e /i /q /h >nul\r\n"
                    "if not exist \"" + to + "\\\" exit /b 1\r\n";
        } else if (!run.home_before_left_out.empty()) {
            text += "echo " + not_restored(number) + "\r\n";
        }
        for (const auto& [name, value] : command.env_overrides)
            text += "set \"" + name + "=" + word(script_text(value), homes) + "\"\r\n";
        for (const auto& name : command.env_removed) text += "set \"" + name + "=\"\r\n";
        text += quoted(word(script_text(command.program.native()), homes));
        for (const auto& arg : command.args) text += " " + quoted(word(arg, homes));
        // Its input as the kept files hold it.
        const std::string input = command.input ? "\"%kept%run-" + n + "\\stdin\"" : "nul";
        text += " <" + input + " >\"" + at + "\\stdout\" 2>\"" + at + "\\stderr\"\r\n";
        text += "set status=%ERRORLEVEL%\r\n";
        text += ">\"" + at + "\\status.txt\" echo exit code %status%\r\n";
        text += "set \"said=exit code %status%\"\r\n";
        if (const auto kept = kept_status(run)) {
            const std::string same = "\"%status%\"==\"" + *kept + "\"";
            text += "if " + same + " set \"said=%said%, as kept\"\r\n"
                    "if not " + same + " set \"said=%said%, kept " + *kept + ": differs\"\r\n"
                    "if not " + same + " set matched=0\r\n";
            for (const auto& [stream, words] : kept_streams) {
                text += std::string("fc /b \"%kept%run-") + n + "\\" + stream + "\" \"" + at + "\\" + stream +
                        "\" >nul 2>&1\r\n"
                        "set differs=%ERRORLEVEL%\r\n"
                        // Only where fc compares, and found them to differ.
                        "if not \"%compares%\"==\"0\" if not \"%differs%\"==\"0\" set \"said=%said%; " +
                        words + " differs\"\r\n"
                        "if not \"%compares%\"==\"0\" if not \"%differs%\"==\"0\" set matched=0\r\n";
            }
        } else {
            text += "set \"said=%said%; " + nothing_kept(run) + "\"\r\n"
                    "set matched=0\r\n";
        }
        text += "echo run " + n + ": %said%\r\n";
        return text;
    }
    std::string end(std::size_t homes) const override {
        std::string text = "echo each run's status.txt, stdout and stderr are in %shown%\\run-^<number^>\r\n";
        for (std::size_t i = 0; i < homes; ++i) text += "echo the sandbox home is left in %shown%\\" + home_name(i) + "\r\n";
        return text + "if not \"%matched%\"==\"1\" goto differs\r\n"
                      "echo every run as kept\r\n"
                      "exit /b 0\r\n"
                      ":differs\r\n"
                      "echo not every run as kept\r\n"
                      "exit /b 1\r\n";
    }
};

const Dialect& dialect() {
    static const Bash bash;
    static const Cmd cmd;
    if constexpr (for_cmd) return cmd;
    else return bash;
}

}  // namespace

std::string_view replay_script_name() { return for_cmd ? "replay.cmd" : "replay.sh"; }

std::string replay_script(std::string_view test_name, std::span<const RecordedRun> runs,
                          std::span<const fs::path> homes) {
    const Dialect& shell = dialect();
    std::vector<std::string> home_texts;
    for (const auto& home : homes) home_texts.push_back(script_text(home.native()));
    std::string text = shell.start(test_name);
    for (std::size_t i = 0; i < homes.size(); ++i) text += shell.seed_home(i);
    for (std::size_t i = 0; i < runs.size(); ++i) text += shell.run(i + 1, runs[i], home_texts);
    return text + shell.end(homes.size());
}

platform::Status write_replay(const fs::path& folder, std::string_view test_name, std::span<const RecordedRun> runs,
                              std::span<const fs::path> homes) {
    // The seed as make_sandbox_home writes it.
    const fs::path claude = folder / "seed" / ".claude";
    if (platform::Status made = platform::create_dirs(claude); !made) return made;
    // A file not written whole goes, so that no part of it passes for all of it.
    const auto written_whole = [](const fs::path& path, const std::string& text) {
        platform::Status written = platform::write_file(path, text);
        std::error_code ignored;
        if (!written) fs::remove(path, ignored);
        return written;
    };
    if (platform::Status seeded = written_whole(claude / "settings.json", settings_text(default_tool_path()));
        !seeded)
        return seeded;
    const fs::path script = folder / platform::path_from_utf8(std::string(replay_script_name()));
    if (platform::Status written = written_whole(script, replay_script(test_name, runs, homes)); !written)
        return written;
    std::error_code ec;
    fs::permissions(script, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    if (ec) return platform::from_error_code(ec, script);
    return platform::ok_status();
}

platform::Command replay_command(const fs::path& script) {
    if constexpr (for_cmd) {
        return platform::Command(script);
    } else {
        platform::Command command("bash");
        command.arg(platform::path_to_utf8(script));
        return command;
    }
}

}  // namespace golden
