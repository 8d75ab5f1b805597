// drel: keeps perches (listeners with an inbox) under VUSK_HOME and delivers
// messages to them. Results and hints go to standard error as tokens such as
// "READY:ID"; only the listing goes to standard output.

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "perch.hpp"
#include "sys.hpp"

namespace {

// Exit statuses.
constexpr int exit_ok = 0;
constexpr int exit_failure = 1;  // no home folder, or the file system failed us
constexpr int exit_usage = 2;    // unknown command, wrong arguments, bad id
constexpr int exit_no_perch = 3; // deliver to an id that was never set up

// Part files younger than this may belong to a delivery in progress.
constexpr std::chrono::hours stale_part_age{1};

constexpr std::string_view usage_text =
    "Usage: drel <command> [arguments]\n"
    "\n"
    "Commands:\n"
    "  setup ID               make the perch of ID and mark it ready\n"
    "  deliver TARGET SENDER  store the message on standard input in TARGET's inbox\n"
    "  stop ID | --all        take the perch of ID, or every perch, offline\n"
    "  list [--all]           print the online listeners (--all: offline ones too)\n"
    "  session-resume         bring the session's perches back online\n"
    "  cleanup-session        take the session's perches offline, remove stale temp files\n"
    "  help                   print this text (also --help, -h)\n"
    "\n"
    "State lives under VUSK_HOME, or HOME/.vusk when VUSK_HOME is not set.\n"
    "An ID is 1 to 64 letters, digits, '-' or '_', starting with a letter or digit.\n"
    "Listing: one line per listener, ID<TAB>online|offline<TAB>pending messages.\n"
    "Exit status: 0 done, 1 failure, 2 usage error, 3 no perch for the target.\n";

void say(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

// User text inside a message, with control characters made visible.
std::string shown(std::string_view text) {
    std::string out = "'";
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

int usage_error(const std::string& message) {
    say("drel: " + message);
    std::fwrite(usage_text.data(), 1, usage_text.size(), stderr);
    return exit_usage;
}

int wrong_arity(const std::string& command, const std::string& expected) {
    return usage_error(command + ": expected " + expected);
}

bool check_id(std::string_view id) {
    if (drel::is_valid_id(id)) return true;
    say("drel: invalid id " + shown(id) + ": use 1 to " + std::to_string(drel::max_id_length) +
        " letters, digits, '-' or '_', starting with a letter or digit (device names such as"
        " CON or NUL are not allowed)");
    return false;
}

std::optional<std::filesystem::path> home_folder() {
    if (auto vusk = drel::sys::env_path("VUSK_HOME")) return std::filesystem::absolute(*vusk);
    if (auto home = drel::sys::env_path("HOME")) return std::filesystem::absolute(*home / ".vusk");
    return std::nullopt;
}

std::string read_stdin() {
    std::ostringstream buffer;
    buffer << std::cin.rdbuf();
    return std::move(buffer).str();
}

int run(const std::vector<std::string>& args) {
    if (args.empty()) return usage_error("no command given");
    const std::string& command = args[0];
    const std::size_t operands = args.size() - 1;

    if (command == "help" || command == "--help" || command == "-h") {
        std::fwrite(usage_text.data(), 1, usage_text.size(), stdout);
        return exit_ok;
    }

    // Every argument is checked before anything is read or written.
    bool all = false;
    if (command == "setup") {
        if (operands != 1) return wrong_arity(command, "one ID");
        if (!check_id(args[1])) return exit_usage;
    } else if (command == "deliver") {
        if (operands != 2) return wrong_arity(command, "TARGET and SENDER");
        if (!check_id(args[1]) || !check_id(args[2])) return exit_usage;
    } else if (command == "stop") {
        if (operands != 1) return wrong_arity(command, "one ID or --all");
        all = args[1] == "--all";
        if (!all && !check_id(args[1])) return exit_usage;
    } else if (command == "list") {
        if (operands > 1 || (operands == 1 && args[1] != "--all")) {
            return wrong_arity(command, "no argument or --all");
        }
        all = operands == 1;
    } else if (command == "session-resume" || command == "cleanup-session") {
        if (operands != 0) return wrong_arity(command, "no argument");
    } else {
        return usage_error("unknown command " + shown(command));
    }

    const auto home = home_folder();
    if (!home) {
        say("drel: no home folder: set VUSK_HOME, or HOME (then HOME/.vusk is used)");
        return exit_failure;
    }
    drel::Store store(*home);

    if (command == "setup") {
        store.setup(args[1]);
        say("READY:" + args[1]);
    } else if (command == "deliver") {
        const std::string message = read_stdin();
        if (!store.deliver(args[1], args[2], message)) {
            say("NO_PERCH:" + args[1]);
            say("drel: " + shown(args[1]) + " has no perch; run 'drel setup " + args[1] + "' first");
            return exit_no_perch;
        }
        say("SENT:" + args[1]);
    } else if (command == "stop") {
        if (all) {
            for (const auto& id : store.stop_all()) say("STOPPED:" + id);
        } else {
            store.stop(args[1]);
            say("STOPPED:" + args[1]);
        }
    } else if (command == "list") {
        std::size_t online = 0;
        std::string listing;
        for (const auto& l : store.listeners()) {
            online += l.online ? 1 : 0;
            if (!l.online && !all) continue;
            listing += l.id + (l.online ? "\tonline\t" : "\toffline\t") + std::to_string(l.pending) + "\n";
        }
        std::fwrite(listing.data(), 1, listing.size(), stdout);
        if (online == 0 && !all) say("No online listeners. Pass --all to include offline.");
        if (listing.empty() && all) say("No listeners.");
    } else if (command == "session-resume") {
        for (const auto& id : store.resume_session()) say("READY:" + id);
    } else {  // cleanup-session
        for (const auto& id : store.suspend_session()) say("STOPPED:" + id);
        const std::size_t removed = store.remove_stale_parts(stale_part_age);
        if (removed > 0) say("drel: removed " + std::to_string(removed) + " stale temporary file(s)");
    }
    return exit_ok;
}

}  // namespace

int main(int argc, char** argv) {
    drel::sys::binary_stdio();
    try {
        const int status = run(drel::sys::utf8_args(argc, argv));
        std::fflush(stdout);
        return std::ferror(stdout) ? exit_failure : status;
    } catch (const std::exception& e) {
        say(std::string("drel: ") + e.what());
        return exit_failure;
    }
}
