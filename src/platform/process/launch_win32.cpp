#include "platform/process/launch_win32.hpp"

#include <algorithm>
#include <cwchar>
#include <optional>
#include <vector>

#include "platform/base/win32_handle.hpp"
#include "platform/process/child_process.hpp"
#include "platform/text/text.hpp"

namespace platform::win32 {

namespace {

// Arguments are quoted for the rules that the C runtime and CommandLineToArgvW
// share. An argument without blank, tab, newline or quote, and not empty, goes
// as it is. Otherwise it stands in quotes; inside them a backslash is literal
// unless a run of them ends at a quote: 2n backslashes and a quote give n
// backslashes (and the quote ends the quoting), 2n+1 give n and a literal quote.
// So a run before an inner quote is doubled plus one, a run before the closing
// quote is doubled, and any other run is left alone.
void append_quoted(std::wstring& line, std::wstring_view arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += arg;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

// The program (argv[0]) is parsed differently: up to the next quote, with no
// backslash rules. A Windows path holds no quote, so quoting it whole is exact.
Result<std::wstring> command_line(const std::filesystem::path& program,
                                  const std::vector<std::string>& args) {
    std::wstring line = L"\"" + program.native() + L"\"";
    for (const std::string& arg : args) {
        if (arg.find('\0') != std::string::npos)
            return custom_error(ErrorKind::invalid_input, "an argument holds a NUL character");
        line += L' ';
        append_quoted(line, native_from_utf8(arg));
    }
    return line;
}

// A batch file runs in cmd.exe, which reads its command line by rules of its
// own before the batch file sees its arguments, and again when the batch file
// passes them on with %*. Inside double quotes every character is plain to
// cmd.exe except three: % (it expands %NAME% even there), the double quote
// (it ends the quoting) and a line break (it ends the command). No escape
// works for these inside quotes, and outside quotes a caret escape is used up
// by the first reading but not the second. So an argument holding one of them
// is refused; every other argument goes in quotes unless it is plain, with
// the C runtime's rule for backslashes before the closing quote.
bool is_plain_for_cmd(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
           std::wstring_view(L"-_./\\:+").find(c) != std::wstring_view::npos;
}

Error refused_for_cmd(std::string_view what, std::string_view text) {
    return custom_error(ErrorKind::invalid_input,
                        std::string(what) + " \"" + json_escape(text) +
                            "\" cannot be passed to a batch file: cmd.exe would read its %, double quote "
                            "or line break as its own");
}

bool cmd_would_read(std::wstring_view text) {
    return text.find_first_of(std::wstring_view(L"%\"\r\n\0", 5)) != std::wstring_view::npos;
}

void append_cmd_quoted(std::wstring& line, std::wstring_view arg) {
    if (!arg.empty() && std::all_of(arg.begin(), arg.end(), is_plain_for_cmd)) {
        line += arg;
        return;
    }
    line += L'"';
    line += arg;
    // A run of backslashes before the closing quote is doubled; inner ones
    // stand before no quote (there is none inside) and stay as they are.
    const std::size_t last = arg.find_last_not_of(L'\\');
    line.append(arg.size() - (last == std::wstring_view::npos ? 0 : last + 1), L'\\');
    line += L'"';
}

// cmd.exe of the system folder, not %ComSpec%, which the environment may
// point anywhere.
Result<std::filesystem::path> cmd_exe() {
    wchar_t dir[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return last_os_error();
    return std::filesystem::path(std::wstring(dir, n)) / L"cmd.exe";
}

// cmd.exe /d (no AutoRun commands) /e:ON /v:OFF (no !NAME! expansion) /s /c
// "<batch file> <arguments>": with /s, cmd.exe takes off exactly the outer
// pair of quotes and reads the rest as one command.
Result<std::wstring> batch_command_line(const std::filesystem::path& cmd, const std::filesystem::path& batch,
                                        const std::vector<std::string>& args) {
    if (cmd_would_read(batch.native())) return refused_for_cmd("the path", path_to_utf8(batch));
    std::wstring line = L"\"" + cmd.native() + L"\" /d /e:ON /v:OFF /s /c \"\"" + batch.native() + L"\"";
    for (const std::string& arg : args) {
        const std::wstring wide = native_from_utf8(arg);
        if (arg.find('\0') != std::string::npos || cmd_would_read(wide)) return refused_for_cmd("the argument", arg);
        line += L' ';
        append_cmd_quoted(line, wide);
    }
    line += L'"';
    return line;
}

// Windows drops dots and blanks at the end of a file name, so "x.bat." is
// x.bat and starts as a batch file all the same.
bool is_batch_file(const std::filesystem::path& program) {
    std::wstring name = program.filename().native();
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
    const std::size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    const std::wstring_view ext = std::wstring_view(name).substr(dot);
    for (std::wstring_view batch_ext : {L".bat", L".cmd"})
        if (::CompareStringOrdinal(ext.data(), static_cast<int>(ext.size()), batch_ext.data(),
                                   static_cast<int>(batch_ext.size()), TRUE) == CSTR_EQUAL)
            return true;
    return false;
}

struct EnvEntry {
    std::wstring name;
    std::wstring entry;  // "NAME=value"
};

// Environment names compare as Windows compares them: ordinal, ignoring case.
int compare_names(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                  static_cast<int>(b.size()), TRUE);
}

// The inherited environment with the overrides set on top, by name whatever
// its case, the removed names left out, sorted as Windows expects an
// environment block to be.
std::vector<EnvEntry> child_environment(const Command& command) {
    std::vector<EnvEntry> entries;
    const EnvironmentStrings block(::GetEnvironmentStringsW());
    for (const wchar_t* p = block.get(); p != nullptr && *p != L'\0'; p += std::wcslen(p) + 1) {
        const std::wstring_view entry(p);
        // Hidden entries such as "=C:=C:\work" begin with '='.
        const std::size_t eq = entry.find(L'=', 1);
        entries.push_back({std::wstring(entry.substr(0, eq)), std::wstring(entry)});
    }
    for (const auto& [name, value] : command.env_overrides) {
        std::wstring wide_name = native_from_utf8(name);
        std::erase_if(entries, [&](const EnvEntry& e) {
            return compare_names(e.name, wide_name) == CSTR_EQUAL;
        });
        std::wstring entry = wide_name + L"=" + value;
        entries.push_back({std::move(wide_name), std::move(entry)});
    }
    for (const std::string& name : command.env_removed) {
        const std::wstring wide_name = native_from_utf8(name);
        std::erase_if(entries, [&](const EnvEntry& e) { return compare_names(e.name, wide_name) == CSTR_EQUAL; });
    }
    std::stable_sort(entries.begin(), entries.end(), [](const EnvEntry& a, const EnvEntry& b) {
        return compare_names(a.name, b.name) == CSTR_LESS_THAN;
    });
    return entries;
}

// Each entry ends with a NUL and the block with one more.
std::wstring environment_block(const std::vector<EnvEntry>& entries) {
    std::wstring block;
    for (const EnvEntry& e : entries) {
        block += e.entry;
        block += L'\0';
    }
    if (entries.empty()) block += L'\0';
    block += L'\0';
    return block;
}

std::optional<std::wstring> env_value(const std::vector<EnvEntry>& entries, std::wstring_view name) {
    for (const EnvEntry& e : entries)
        if (compare_names(e.name, name) == CSTR_EQUAL) return e.entry.substr(e.name.size() + 1);
    return std::nullopt;
}

std::vector<std::wstring> split_list(std::wstring_view list) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = list.find(L';', start);
        std::wstring part(list.substr(start, end == std::wstring_view::npos ? end : end - start));
        std::erase(part, L'"');  // a folder may be written in quotes
        if (!part.empty()) parts.push_back(std::move(part));
        if (end == std::wstring_view::npos) return parts;
        start = end + 1;
    }
}

bool is_file(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool is_bare_name(const std::filesystem::path& program) {
    return !program.has_root_name() && !program.has_root_directory() && !program.has_parent_path();
}

// A bare name is looked up on the PATH of the environment the child gets, with
// the PATHEXT extensions that CreateProcessW starts by itself (.COM, .EXE;
// batch files would need cmd.exe's quoting rules). Unlike CreateProcessW's own
// search, the current folder and the system folders are not tried first.
Result<std::filesystem::path> program_path(const Command& command, const std::vector<EnvEntry>& env) {
    const std::filesystem::path& program = command.program;
    // An empty path names no file.
    if (program.empty()) return os_error(ERROR_FILE_NOT_FOUND, program);
    if (!is_bare_name(program)) return program;

    std::vector<std::wstring> extensions;
    for (std::wstring& ext : split_list(env_value(env, L"PATHEXT").value_or(L".COM;.EXE")))
        if (compare_names(ext, L".COM") == CSTR_EQUAL || compare_names(ext, L".EXE") == CSTR_EQUAL)
            extensions.push_back(std::move(ext));
    if (extensions.empty()) extensions = {L".COM", L".EXE"};
    const std::wstring given_ext = program.extension().native();
    const bool has_known_ext = std::any_of(extensions.begin(), extensions.end(), [&](const auto& ext) {
        return compare_names(ext, given_ext) == CSTR_EQUAL;
    });

    for (const std::wstring& dir : split_list(env_value(env, L"PATH").value_or(L""))) {
        const std::filesystem::path base = std::filesystem::path(dir) / program;
        if (has_known_ext) {
            if (is_file(base)) return base;
            continue;
        }
        for (const std::wstring& ext : extensions) {
            std::filesystem::path candidate = base;
            candidate += ext;
            if (is_file(candidate)) return candidate;
        }
    }
    return detail::program_not_found(program, ERROR_FILE_NOT_FOUND);
}

}  // namespace

Result<Launch> launch_of(const Command& command) {
    const std::vector<EnvEntry> env = child_environment(command);
    auto path = program_path(command, env);
    if (!path) return path.error();
    if (is_batch_file(path.value())) {
        // CreateProcessW would hand a batch file to cmd.exe with the C
        // runtime's quoting, which cmd.exe does not follow: start cmd.exe here.
        auto cmd = cmd_exe();
        if (!cmd) return cmd.error();
        auto line = batch_command_line(cmd.value(), path.value(), command.args);
        if (!line) return file_error(command.program, line.error());
        return Launch{std::move(cmd).value(), std::move(line).value(), environment_block(env)};
    }
    auto line = command_line(path.value(), command.args);
    if (!line) return line.error();
    return Launch{std::move(path).value(), std::move(line).value(), environment_block(env)};
}

}  // namespace platform::win32
