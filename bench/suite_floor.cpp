// The floor of the suite: the same eleven tool runs as the nine golden tests,
// two tests at a time, each in a fresh home folder with the same settings
// file and environment, made with raw system calls and no checks beyond "it
// ran". What the suite costs above this is the runner's own.
//
//   suite_floor DREL [BASH]

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "raw_run.hpp"

namespace {

struct Run {
    bool pipeline;  // bash -c "echo MESSAGE | DREL deliver ..." instead of DREL ARGS
    std::vector<std::string> words;
};

const std::vector<std::vector<Run>> scenarios = {
    {{false, {"cleanup-session"}}},
    {{false, {"setup", "recvr"}},
     {true, {"hello world", "recvr", "senderid"}},
     {false, {"stop", "recvr"}}},
    {{true, {"msg", "nosuchid", "fromid"}}},
    {{false, {"list"}}},
    {{false, {"session-resume"}}},
    {{false, {"setup", "testid"}}},
    {{false, {"stop", "--all"}}},
    {{false, {"stop", "nosuchid"}}},
    {{false, {"foobar"}}},
};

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
        std::vector<std::string> argv_text;
        if (run.pipeline) {
            argv_text = {"bash", "-c",
                         "echo '" + run.words[0] + "' | '" + drel + "' deliver " + run.words[1] + " " +
                             run.words[2]};
        } else {
            argv_text = {drel};
            argv_text.insert(argv_text.end(), run.words.begin(), run.words.end());
        }
        std::vector<char*> argv;
        for (auto& a : argv_text) argv.push_back(a.data());
        const auto result = bench::raw_run(run.pipeline ? bash.c_str() : drel.c_str(), argv, envp.data());
        ok = ok && WIFEXITED(result.status);
    }
    ::nftw(home.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: suite_floor DREL [BASH]\n");
        return 2;
    }
    drel = argv[1];
    if (argc > 2) bash = argv[2];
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
