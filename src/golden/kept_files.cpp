#include "kept_files.hpp"

#include <system_error>

#include "platform/fs/files.hpp"
#include "platform/fs/remove_tree.hpp"
#include "platform/system/env.hpp"
#include "platform/text/text.hpp"
#include "replay.hpp"
#include "suite_variables.hpp"
#include "tool.hpp"

namespace golden {
namespace {

namespace fs = std::filesystem;

// Keeps the first error of several steps.
struct FirstError {
    std::optional<platform::Error> error;
    void add(const platform::Status& status) {
        if (!status && !error) error = status.error();
    }
    void add(const std::error_code& ec, const fs::path& path) {
        if (ec && !error) error = platform::from_error_code(ec).with_path(path);
    }
    platform::Status status() const {
        if (error) return *error;
        return platform::ok_status();
    }
};

void copy_entries(const fs::path& from, const fs::path& to, std::string& left_out, FirstError& errors) {
    std::error_code ec;
    fs::create_directory(to, ec);
    errors.add(ec, to);
    if (ec) return;
    fs::directory_iterator it(from, ec), end;
    errors.add(ec, from);
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path source = it->path();
        const fs::path target = to / source.filename();
        std::error_code kind_ec;
        const fs::file_status status = it->symlink_status(kind_ec);
        errors.add(kind_ec, source);
        if (kind_ec) continue;
        std::error_code copy_ec;
        if (fs::is_symlink(status)) {
            fs::copy_symlink(source, target, copy_ec);
        } else if (fs::is_directory(status)) {
            copy_entries(source, target, left_out, errors);
        } else if (fs::is_regular_file(status)) {
            fs::copy_file(source, target, copy_ec);
        } else {
            left_out += platform::path_to_utf8(source) + "\n";
        }
        errors.add(copy_ec, source);
    }
    errors.add(ec, from);
}

void write_run(const fs::path& folder, const RecordedRun& run, FirstError& errors) {
    errors.add(platform::create_dirs(folder));
    errors.add(platform::write_file(folder / "command.txt", command_text(run.command)));
    if (!run.result) {
        errors.add(platform::write_file(folder / "error.txt", run.result.error().diagnostic() + "\n"));
        return;
    }
    const platform::RunResult& result = run.result.value();
    errors.add(platform::write_file(folder / "status.txt", status_text(result.status)));
    errors.add(platform::write_file(folder / "stdout", result.stdout_bytes));
    errors.add(platform::write_file(folder / "stderr", result.stderr_bytes));
}

}  // namespace

std::optional<fs::path> kept_files_root() {
    auto root = artifacts_var.read(platform::env_native);
    if (!root) root = bazel_outputs_var.read(platform::env_native);
    if (!root || root->empty()) return std::nullopt;
    std::error_code ec;
    fs::path absolute = fs::absolute(*root, ec);
    return ec ? *root : absolute;
}

std::string command_text(const platform::Command& command) {
    std::string text;
    for (const auto& [name, value] : command.env_overrides)
        text += name + "=" + bash_quote(platform::native_to_utf8_lossy(value)) + " \\\n";
    text += bash_quote(platform::path_to_utf8(command.program));
    for (const auto& arg : command.args) text += " " + bash_quote(arg);
    return text + "\n";
}

std::string status_text(const platform::ExitStatus& status) {
    if (status.code) return "exit code " + std::to_string(static_cast<std::int32_t>(*status.code)) + "\n";
    if (status.signal) return "ended by signal " + std::to_string(*status.signal) + ", without an exit code\n";
    return "ended without an exit code\n";
}

platform::Status copy_tree(const fs::path& from, const fs::path& to, std::string& left_out) {
    FirstError errors;
    copy_entries(from, to, left_out, errors);
    return errors.status();
}

platform::Status write_kept_files(const fs::path& folder, std::span<const RecordedRun> runs,
                                  std::span<const fs::path> homes, std::span<const KeptFile> files,
                                  std::string_view report) {
    FirstError errors;
    // A folder of an earlier run is replaced whole.
    errors.add(platform::remove_tree(folder));
    errors.add(platform::create_dirs(folder));
    if (errors.error) return errors.status();
    for (std::size_t i = 0; i < runs.size(); ++i)
        write_run(folder / ("run-" + std::to_string(i + 1)), runs[i], errors);
    for (const KeptFile& file : files) {
        const fs::path path = folder / platform::path_from_utf8(file.path);
        errors.add(platform::create_dirs(path.parent_path()));
        errors.add(platform::write_file(path, file.bytes));
    }
    std::string left_out;
    for (std::size_t i = 0; i < homes.size(); ++i)
        copy_entries(homes[i], folder / (i == 0 ? std::string("home") : "home-" + std::to_string(i + 1)),
                     left_out, errors);
    if (!left_out.empty())
        errors.add(platform::write_file(folder / "left_out.txt",
                                        "not kept (neither a file, a folder nor a link):\n" + left_out));
    errors.add(write_replay(folder, platform::path_to_utf8(folder.filename()), runs, homes));
    errors.add(platform::write_file(folder / "report.txt", report));
    return errors.status();
}

}  // namespace golden
