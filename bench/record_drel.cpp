// Stands in for drel in a copy of the package, so that the suite benchmark
// learns the scenarios' runs from the suite itself: each run is noted in a
// file of its own in $BENCH_RECORD_DIR, then handed to the real drel
// ($BENCH_REAL_DREL) with the same arguments and standard input.
//
// A note's lines: the HOME the run was given, "bash" when bash started it
// (a pipeline run) or "direct", the standard input in hex, then each
// argument in hex. Its file name, the time of the run, orders the runs of one
// home.

#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool started_by_bash() {
    std::error_code ec;
    const fs::path parent = fs::read_symlink("/proc/" + std::to_string(::getppid()) + "/exe", ec);
    return !ec && parent.filename() == "bash";
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = std::getenv("BENCH_RECORD_DIR");
    const char* real = std::getenv("BENCH_REAL_DREL");
    if (dir == nullptr || real == nullptr) {
        std::fprintf(stderr, "record_drel: BENCH_RECORD_DIR and BENCH_REAL_DREL must be set\n");
        return 125;
    }
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const char* home = std::getenv("HOME");
    std::string note = std::string(home ? home : "") + "\n" + (started_by_bash() ? "bash" : "direct") +
                       "\n" + hex(input) + "\n";
    for (int i = 1; i < argc; ++i) note += hex(argv[i]) + "\n";
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    char name[64];
    std::snprintf(name, sizeof name, "%020lld-%d", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                  static_cast<int>(::getpid()));
    if (!(std::ofstream(fs::path(dir) / name, std::ios::binary) << note)) {
        std::fprintf(stderr, "record_drel: cannot write in %s\n", dir);
        return 125;
    }
    // The real drel reads the same input from a file in memory.
    const int fd = ::memfd_create("stdin", 0);
    if (fd < 0 || ::write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
        ::lseek(fd, 0, SEEK_SET) != 0 || ::dup2(fd, 0) < 0) {
        std::perror("record_drel: standard input");
        return 125;
    }
    ::close(fd);
    argv[0] = const_cast<char*>(real);
    ::execv(real, argv);
    std::perror("record_drel: exec");
    return 125;
}
