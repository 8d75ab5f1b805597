// The floor of the suite: the same tool runs as the suite's scenarios, two
// scenarios at a time, each in a fresh home folder with the same settings
// file and the five variables, made with raw system calls and no checks
// beyond "it ran". What the suite costs above this is the runner's own.
//
//   suite_floor DREL RUNS [BASH]
//
// RUNS is the folder of the runs that record_drel noted while the suite ran
// once (suite_bench does that): the runs of one home are one scenario, in
// the order they were made. A pipeline run pipes its input into drel
// through bash; a direct run gets its input on its standard input. What a
// run adds to its environment or its home beyond that is left out.

#include <ftw.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "raw_run.hpp"

namespace {

namespace fs = std::filesystem;

struct Run {
    bool pipeline = false;  // bash pipes the input into drel
    std::string input;
    std::vector<std::string> args;
};

std::string unhex(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return out;
}

// The noted runs, one scenario per home; the notes' names sort by time.
std::vector<std::vector<Run>> scenarios_in(const fs::path& folder) {
    std::map<std::string, fs::path> notes;
    for (const auto& entry : fs::directory_iterator(folder)) notes[entry.path().filename().string()] = entry.path();
    std::map<std::string, std::vector<Run>> by_home;
    for (const auto& [name, path] : notes) {
        std::ifstream in(path, std::ios::binary);
        std::string home, how, input, arg;
        std::getline(in, home);
        std::getline(in, how);
        std::getline(in, input);
        Run run{how == "bash", unhex(input), {}};
        while (std::getline(in, arg)) run.args.push_back(unhex(arg));
        by_home[home].push_back(std::move(run));
    }
    std::vector<std::vector<Run>> scenarios;
    for (auto& [home, runs] : by_home) scenarios.push_back(std::move(runs));
    return scenarios;
}

std::vector<std::vector<Run>> scenarios;
std::string drel, bash = "/bin/bash";

int remove_entry(const char* path, const struct stat*, int, FTW*) { return ::remove(path); }

bool scenario(const std::vector<Run>& runs) {
    char home_template[] = "/tmp/.floorXXXXXX";
    const char* made = ::mkdtemp(home_template);
    if (made == nullptr) return false;
    const std::string home = made;
    ::mkdir((home + "/.claude").c_str(), 0777);
    const std::string settings = R"({"env":{"DREL":")" + drel + R"(","LIVE":")" + drel +
                                 R"( live"},"hooks":{}})";
    if (FILE* f = std::fopen((home + "/.claude/settings.json").c_str(), "wb")) {
        std::fwrite(settings.data(), 1, settings.size(), f);
        std::fclose(f);
    }
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    for (std::string entry : {"HOME=" + home, "USERPROFILE=" + home, "VUSK_HOME=" + home + "/.vusk",
                              "DREL=" + drel, "LIVE=" + drel + " live"})
        env_text.push_back(entry);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    bool ok = true;
    for (const Run& run : runs) {
        // bash -c 'printf %s "$1" | "$0" "${@:2}"' DREL INPUT ARGS...: the
        // data stays out of the script.
        std::vector<std::string> argv_text;
        if (run.pipeline) argv_text = {"bash", "-c", R"(printf %s "$1" | "$0" "${@:2}")", drel, run.input};
        else argv_text = {drel};
        argv_text.insert(argv_text.end(), run.args.begin(), run.args.end());
        std::vector<char*> argv;
        for (auto& a : argv_text) argv.push_back(a.data());
        const auto result = bench::raw_run(run.pipeline ? bash.c_str() : drel.c_str(), argv, envp.data(),
                                           run.pipeline ? std::string() : run.input);
        ok = ok && WIFEXITED(result.status);
    }
    ::nftw(home.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: suite_floor DREL RUNS [BASH]\n");
        return 2;
    }
    drel = argv[1];
    scenarios = scenarios_in(argv[2]);
    if (scenarios.empty()) {
        std::fprintf(stderr, "suite_floor: no runs noted in %s\n", argv[2]);
        return 2;
    }
    if (argc > 3) bash = argv[3];
    ::signal(SIGPIPE, SIG_IGN);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> ok{true};
    const auto worker = [&] {
        for (std::size_t i; (i = next++) < scenarios.size();)
            if (!scenario(scenarios[i])) ok = false;
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    return ok ? 0 : 1;
}
