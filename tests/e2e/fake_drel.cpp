// A scriptable stand-in for drel, used by the end-to-end tests of the suite.
//
// Without instructions it behaves like a conforming drel. The variable
// FAKE_DREL_DIR names a folder that steers it:
//   <dir>/rules   lines "<arguments joined by blanks>\t<key>=<value>\t...", where
//                 a value may hold \n, \t, \\ and \xNN escapes. Keys:
//                   exit=N        exit status (decimal, or 0x.. hex)
//                   out=TEXT      standard output instead of the usual
//                   err=TEXT      standard error instead of the usual
//                   paths=1       then a line naming its state folder and
//                                 one naming its own path, as the system
//                                 gives them
//                   marker=0      setup does not write its ready marker
//                   abort=1       end by abort() after writing
//                   flood=N       write N extra bytes to both streams, interleaved
//                   linger=MS     leave a process behind that holds both
//                                 streams open for MS milliseconds, then
//                                 writes late=TEXT to standard error
//                   sleep=MS      sleep MS milliseconds before ending
//                   link=NAME     make <home>/NAME a symbolic link to
//                                 <dir>/outside, a folder outside the home
//                   stubborn=1    go on after SIGINT and SIGTERM, noting the
//                                 first in <dir>/asked_to_end/<pid> while it
//                                 sleeps
//                   helper=MS     leave a process behind that holds none of
//                                 the streams, ignores SIGINT, SIGTERM and
//                                 SIGHUP, and sleeps MS milliseconds
//                   escape=MS     the same, in a process group of its own
//                                 (POSIX: a new session; Windows: a new
//                                 process group, without a console)
//                   writer=MS     as escape=, and meanwhile it keeps making
//                                 files in the home
//                   exit_if=F:N   exit with N when the home holds F
//                   shell=TEXT    first run TEXT with the system's shell
//                                 and wait for it: a hostile tool written
//                                 by the test
//                   calls=N,M     the line holds only for these calls with its
//                                 arguments, counted from 1 across every run
//                                 of the folder (tests that run at once
//                                 included) in <dir>/counts/; other lines with
//                                 the same arguments may hold for other calls
//   <dir>/calls/  one record per run: the arguments, the five sandbox
//                 variables, standard input, the sandbox's entries, its
//                 settings file, the process id and the file name of the
//                 program that started it (Linux; "bash" for a pipeline).
//   <dir>/lingerers/  an empty file named after each lingering process's id,
//                 made when it starts.
//   <dir>/helpers/    the same for each helper= process, made once it holds
//                 none of the streams and ignores the signals.
//   <dir>/escaped/    the same for each escape= and writer= process. The
//                 tool ends only once its helper has noted itself.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#ifdef __linux__
#include <unistd.h>
#endif

#include "platform/fs/files.hpp"
#include "platform/process/process.hpp"
#include "platform/system/console.hpp"
#include "platform/system/system.hpp"
#include "platform/text/text.hpp"

namespace fs = std::filesystem;

namespace {

std::string env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        if (c == 'n') out += '\n';
        else if (c == 't') out += '\t';
        else if (c == 'r') out += '\r';
        else if (c == 'x' && i + 2 < s.size() + 1) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else out += c;
    }
    return out;
}

// This call's number among the calls with these arguments: the first number
// whose folder this call makes, which no other call can make too.
std::size_t call_number(const fs::path& dir, const std::string& key) {
    std::string name;
    for (unsigned char c : key) name += std::isalnum(c) ? static_cast<char>(c) : '_';
    const fs::path counts = dir / "counts" / name;
    std::error_code ec;
    fs::create_directories(counts, ec);
    std::size_t n = 1;
    while (!fs::create_directory(counts / std::to_string(n), ec) && !ec) ++n;
    return n;
}

bool listed(const std::string& list, std::size_t n) {
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');)
        if (item == std::to_string(n)) return true;
    return false;
}

std::map<std::string, std::string> rules_for(const fs::path& dir, const std::string& key) {
    std::map<std::string, std::string> rules;
    std::optional<std::size_t> call;  // counted at the first line that asks for it
    std::ifstream in(dir / "rules");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string head, field;
        std::getline(fields, head, '\t');
        if (head != key) continue;
        std::map<std::string, std::string> of_line;
        while (std::getline(fields, field, '\t')) {
            const auto eq = field.find('=');
            of_line[field.substr(0, eq)] = unescape(field.substr(eq + 1));
        }
        if (const auto calls = of_line.find("calls"); calls != of_line.end()) {
            if (!call) call = call_number(dir, key);
            if (!listed(calls->second, *call)) continue;
        }
        for (auto& [name, value] : of_line) rules[name] = std::move(value);
    }
    return rules;
}

std::string escape(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    return out;
}

// The file name of the program that started this one; empty where the
// system does not tell it here.
std::string parent_program() {
#ifdef __linux__
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(::getppid()) + "/exe", ec);
    return ec ? std::string() : exe.filename().string();
#else
    return {};
#endif
}

void record(const fs::path& dir, const std::vector<std::string>& args, const std::string& input) {
    std::ostringstream r;
    r << "args=";
    for (std::size_t i = 0; i < args.size(); ++i) r << (i ? " " : "") << escape(args[i]);
    r << "\n";
    for (const char* name : {"HOME", "USERPROFILE", "VUSK_HOME", "DREL", "LIVE"})
        r << name << "=" << escape(env_or(name, "<unset>")) << "\n";
    r << "stdin=" << escape(input) << "\n";
    std::vector<std::string> entries;
    std::error_code ec;
    const fs::path home = env_or("HOME", "");
    for (fs::recursive_directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(fs::relative(it->path(), home).generic_string());
    std::sort(entries.begin(), entries.end());
    r << "sandbox=";
    for (std::size_t i = 0; i < entries.size(); ++i) r << (i ? " " : "") << entries[i];
    r << "\n";
    std::ifstream settings(home / ".claude" / "settings.json", std::ios::binary);
    r << "settings=" << escape({std::istreambuf_iterator<char>(settings), std::istreambuf_iterator<char>()}) << "\n";
    r << "pid=" << platform::current_process_id() << "\n";
    r << "parent=" << escape(parent_program()) << "\n";
    fs::create_directories(dir / "calls", ec);
    static const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string name = std::to_string(stamp) + "-" + std::to_string(platform::current_process_id());
    // Whole or absent: a test may poll for the record while this run is alive.
    const fs::path part = dir / "calls" / (name + ".part");
    std::ofstream(part, std::ios::binary) << r.str();
    fs::rename(part, dir / "calls" / (name + ".txt"), ec);
}

struct Outcome {
    int exit = 0;
    std::string out, err;
};

// What a conforming drel does, to the extent the suite looks at it.
Outcome conforming(const std::vector<std::string>& args, bool write_marker) {
    const fs::path vusk = env_or("VUSK_HOME", "");
    const std::string cmd = args.empty() ? "" : args[0];
    const std::string id = args.size() > 1 ? args[1] : "";
    if (cmd == "setup" && args.size() == 2) {
        if (write_marker) {
            fs::create_directories(vusk / "qorm" / id);
            std::ofstream(vusk / "qorm" / id / "ready");
        }
        return {0, "", "READY:" + id + "\n"};
    }
    if (cmd == "deliver" && args.size() == 3) {
        if (fs::exists(vusk / "qorm" / id / "ready")) return {0, "", "SENT:" + id + "\n"};
        return {1, "", "NO_PERCH:" + id + "\n"};
    }
    if (cmd == "stop" && args.size() == 2) return {0, "", "STOPPED:" + id + "\n"};
    if (cmd == "list" && args.size() == 1)
        return {0, "no listeners\n", "No online listeners. Pass --all to include offline.\n"};
    if ((cmd == "session-resume" || cmd == "cleanup-session") && args.size() == 1) return {0, "", ""};
    return {2, "", "fake drel: unknown command '" + cmd + "'\nUsage: drel <command>\n"};
}

// The process that linger= leaves behind: "<linger_mode> MS [TEXT]" holds the
// streams for MS milliseconds, then writes TEXT to standard error.
constexpr const char* linger_mode = "--fake-drel-linger";

int linger(const std::vector<std::string>& args) {
    if (const char* dir = std::getenv("FAKE_DREL_DIR")) {
        std::error_code ec;
        fs::create_directories(fs::path(dir) / "lingerers", ec);
        std::ofstream(fs::path(dir) / "lingerers" / std::to_string(platform::current_process_id()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(args.at(1))));
    if (args.size() > 2) std::fwrite(args[2].data(), 1, args[2].size(), stderr);
    return 0;
}

// The process that helper=, escape= and writer= leave behind:
// "<helper_mode> MS FOLDER WRITES", noted in <dir>/FOLDER, making files in the
// home while WRITES is 1.
constexpr const char* helper_mode = "--fake-drel-helper";

int help_out(const std::vector<std::string>& args) {
    const char* null_device = platform::null_device();
    if (!std::freopen(null_device, "rb", stdin) || !std::freopen(null_device, "wb", stdout) ||
        !std::freopen(null_device, "wb", stderr))
        return 1;
    for (int s : {SIGINT, SIGTERM
#ifdef SIGHUP
                  , SIGHUP
#endif
         })
        std::signal(s, SIG_IGN);
    if (const char* dir = std::getenv("FAKE_DREL_DIR")) {
        std::error_code ec;
        fs::create_directories(fs::path(dir) / args.at(2), ec);
        std::ofstream(fs::path(dir) / args.at(2) / std::to_string(platform::current_process_id()));
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stoi(args.at(1)));
    const fs::path home = env_or("HOME", "");
    for (unsigned long n = 0; args.at(3) == "1" && std::chrono::steady_clock::now() < until; ++n)
        std::ofstream(home / ("written-" + std::to_string(n)));
    std::this_thread::sleep_until(until);
    return 0;
}

// Starts a copy of this program in `mode` with `args`, left on our streams.
platform::Status leave_copy(const char* mode, const std::vector<std::string>& args, bool leave_group = false) {
    auto self = platform::current_executable();
    if (!self) return self.error();
    platform::Command copy(self.value());
    copy.arg(mode);
    for (const auto& a : args) copy.arg(a);
    return platform::start_detached(copy, leave_group);
}

std::size_t entries_in(const fs::path& folder) {
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

volatile std::sig_atomic_t asked_to_end = 0;

extern "C" void note_request_to_end(int) { asked_to_end = 1; }

void sleep_noting_requests(const fs::path& dir, std::chrono::milliseconds total) {
    const auto until = std::chrono::steady_clock::now() + total;
    bool noted = false;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (asked_to_end && !noted) {
            noted = true;
            std::error_code ec;
            fs::create_directories(dir / "asked_to_end", ec);
            std::ofstream(dir / "asked_to_end" / std::to_string(platform::current_process_id()));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    platform::set_binary_stdio();
    // UTF-8 on every platform, as the lingering copy gets them.
    std::vector<std::string> args = platform::command_line_args(argc, argv);
    if (!args.empty()) args.erase(args.begin());
    if (!args.empty() && args[0] == linger_mode) return linger(args);
    if (!args.empty() && args[0] == helper_mode) return help_out(args);
    std::string key;
    for (std::size_t i = 0; i < args.size(); ++i) key += (i ? " " : "") + args[i];
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};

    const char* dir_text = std::getenv("FAKE_DREL_DIR");
    const fs::path dir = dir_text ? dir_text : "";
    const auto rules = dir_text ? rules_for(dir, key) : std::map<std::string, std::string>{};
    const auto rule = [&](const char* name) -> const std::string* {
        auto it = rules.find(name);
        return it == rules.end() ? nullptr : &it->second;
    };
    if (rule("stubborn")) {
        std::signal(SIGINT, note_request_to_end);
        std::signal(SIGTERM, note_request_to_end);
    }
    if (dir_text) record(dir, args, input);
    if (auto v = rule("shell")) (void)std::system(v->c_str());

    Outcome o = conforming(args, !(rule("marker") && *rule("marker") == "0"));
    if (auto v = rule("exit")) o.exit = static_cast<int>(std::stoul(*v, nullptr, 0));
    if (auto v = rule("exit_if"); v && fs::exists(fs::path(env_or("HOME", "")) / v->substr(0, v->find(':'))))
        o.exit = std::stoi(v->substr(v->find(':') + 1));
    if (auto v = rule("out")) o.out = *v;
    if (auto v = rule("err")) o.err = *v;
    if (rule("paths")) {
        const auto self = platform::current_executable();
        o.err += "no state in " + env_or("VUSK_HOME", "") + "/qorm\ntool " +
                 (self ? platform::path_to_utf8(self.value()) : std::string("?")) + "\n";
    }

    if (auto v = rule("link")) {
        std::error_code ec;
        fs::create_directories(dir / "outside", ec);
        fs::create_directory_symlink(dir / "outside", fs::path(env_or("HOME", "")) / *v, ec);
    }
    std::fwrite(o.out.data(), 1, o.out.size(), stdout);
    std::fwrite(o.err.data(), 1, o.err.size(), stderr);
    if (auto v = rule("flood")) {
        const std::size_t total = std::stoul(*v);
        const std::string chunk(8192, 'f');
        for (std::size_t done = 0; done < total; done += chunk.size()) {
            std::fwrite(chunk.data(), 1, std::min(chunk.size(), total - done), stdout);
            std::fwrite(chunk.data(), 1, std::min(chunk.size(), total - done), stderr);
        }
    }
    std::fflush(stdout);
    std::fflush(stderr);
    for (const auto& [key, folder, writes, leave_group] :
         {std::tuple{"helper", "helpers", "0", false}, std::tuple{"escape", "escaped", "0", true},
          std::tuple{"writer", "escaped", "1", true}}) {
        const std::string* v = rule(key);
        if (!v) continue;
        const std::size_t noted = entries_in(dir / folder);
        if (const platform::Status started = leave_copy(helper_mode, {*v, folder, writes}, leave_group); !started) {
            std::fprintf(stderr, "fake drel: cannot leave a helper behind: %s\n", started.error().display().c_str());
            return 102;
        }
        // So that a test may end it at once and still know which it was.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (entries_in(dir / folder) == noted && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (auto v = rule("linger")) {
        std::vector<std::string> linger_args{*v};
        if (const std::string* late = rule("late")) linger_args.push_back(*late);
        if (const platform::Status started = leave_copy(linger_mode, linger_args); !started) {
            std::fprintf(stderr, "fake drel: cannot leave a process behind: %s\n",
                         started.error().display().c_str());
            return 102;
        }
    }
    if (auto v = rule("sleep")) sleep_noting_requests(dir, std::chrono::milliseconds(std::stoi(*v)));
    if (rule("abort")) std::abort();
    return o.exit;
}
