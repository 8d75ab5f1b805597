#include "golden_store.hpp"

#include <array>
#include <mutex>

#include "harness/run/failure.hpp"
#include "harness/run/test_context.hpp"
#include "package.hpp"
#include "platform/fs/files.hpp"
#include "platform/system/system.hpp"
#include "platform/text/parse_int.hpp"
#include "platform/text/text.hpp"
#include "golden/quoting.hpp"
#include "suite_variables.hpp"

namespace golden {

namespace {

// Characters with the Unicode White_Space property, as UTF-8.
constexpr std::array<std::string_view, 25> white_space = {
    "\x09", "\x0A", "\x0B", "\x0C", "\x0D", "\x20",
    "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
    "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
    "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

bool strip_one(std::string_view& text, bool front) {
    for (std::string_view ws : white_space) {
        if (front ? text.starts_with(ws) : text.ends_with(ws)) {
            front ? text.remove_prefix(ws.size()) : text.remove_suffix(ws.size());
            return true;
        }
    }
    return false;
}

std::string_view trim_white_space(std::string_view utf8) {
    while (strip_one(utf8, true)) {
    }
    while (strip_one(utf8, false)) {
    }
    return utf8;
}

struct Used {
    std::mutex mutex;
    std::set<std::string> files;
};

Used& used() {
    static Used instance;
    return instance;
}

std::filesystem::path golden_file(std::string_view case_name, std::string_view extension) {
    std::string file = std::string(case_name) + std::string(extension);
    std::filesystem::path path = golden_dir() / platform::path_from_utf8(file);
    note_used(std::move(file));
    return path;
}

[[noreturn]] void fail_read(const std::filesystem::path& path, const std::string& description,
                            std::source_location where) {
    harness::fail("Failed to read " + platform::path_to_utf8(path) + ": " + description, where);
}

// For a golden file that is not there, as with a new scenario: the command
// that writes the running test's golden files from what the tool does now.
std::optional<std::string> update_hint() {
    const auto command = update_command();
    if (!command) return std::nullopt;
    return "hint: to write the golden files of " + std::string(harness::current_test()->name) +
           " from what drel does now (a new scenario's first run), run " + *command;
}

std::string read_or_fail(const std::filesystem::path& path, std::source_location where) {
    auto bytes = read_golden_bytes(path);
    if (!bytes) {
        std::string description = bytes.error().display();
        if (bytes.error().kind() == platform::ErrorKind::not_found)
            if (const auto hint = update_hint()) description += "\n" + *hint;
        fail_read(path, description, where);
    }
    return std::move(bytes).value();
}

}  // namespace

std::optional<std::string> update_command() {
    const harness::TestContext* test = harness::current_test();
    if (test == nullptr) return std::nullopt;
    const auto program = platform::current_executable();
    return std::string(update_var.name) + "=1 " +
           shell_word(program ? platform::path_to_utf8(program.value()) : "golden_drel") + " --exact " +
           shell_word(std::string(test->name));
}

platform::Result<std::string> read_golden_bytes(const std::filesystem::path& path) {
    return platform::read_regular_file(path, golden_file_bytes);
}

void note_used(std::string file) {
    std::lock_guard lock(used().mutex);
    used().files.insert(std::move(file));
}

std::set<std::string> golden_files_used() {
    std::lock_guard lock(used().mutex);
    return used().files;
}

std::filesystem::path golden_dir() { return package_root() / golden_dir_in_package; }

std::string golden_file_shown(std::string_view file) {
    return std::string(golden_dir_in_package) + "/" + std::string(file);
}

std::optional<std::int32_t> exit_code_in(std::string_view bytes) {
    if (!platform::is_valid_utf8(bytes)) return std::nullopt;
    const auto parsed = platform::parse_int<std::int32_t>(trim_white_space(bytes));
    if (!parsed) return std::nullopt;
    return parsed.value();
}

std::int32_t read_golden_exit_code(std::string_view case_name, std::source_location where) {
    const std::filesystem::path path = golden_file(case_name, ".exitcode");
    const std::string text = read_or_fail(path, where);
    if (!platform::is_valid_utf8(text)) fail_read(path, "stream did not contain valid UTF-8", where);
    // Unicode white space goes from both ends only; the rest must be the integer.
    const auto parsed = platform::parse_int<std::int32_t>(trim_white_space(text));
    if (!parsed)
        harness::fail(harness::unexpected_error_message(platform::parse_int_diagnostic(parsed.reason())), where);
    return parsed.value();
}

std::string read_golden_stdout(std::string_view case_name, std::source_location where) {
    return read_golden_file(std::string(case_name) + ".stdout", where);
}

std::string read_golden_file(std::string_view file, std::source_location where) {
    return read_or_fail(golden_file(file, ""), where);
}

}  // namespace golden
