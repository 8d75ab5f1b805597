// A small child program that the process tests start. Its first argument
// chooses what it does:
//   args              prints each further argument followed by a NUL byte
//   exit N            exits with status N
//   stdin             reads standard input to its end and prints the byte count
//   flood N           writes N blocks to stdout and stderr, interleaved
//   env NAME...       prints NAME=value (or NAME unset) for each name, a line each
//   cat [PATH]        prints the file's bytes ("no PATH" when it cannot be
//                     opened), or without a path standard input's
//   abort             ends by abort()
//   fds               prints the open file descriptors other than 0, 1 and 2
//   background        leaves a process behind that writes "late" to stdout after a while
//   late              waits a while, then writes "late" to stdout
//   sleep MS          sleeps MS milliseconds

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/process.hpp"
#include "platform/system/console.hpp"
#include "platform/system/system.hpp"

#ifndef _WIN32
#include <fcntl.h>
#endif

namespace {

std::string block(int i, char stream) {
    // Distinct content per block, so that lost or reordered data is visible.
    std::string b = std::string(1, stream) + std::to_string(i) + ":";
    b.resize(4096, static_cast<char>('a' + i % 26));
    b.back() = '\n';
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 100;
    platform::set_binary_stdio();  // bytes as written: no "\r\n" for "\n"
    const std::string mode = argv[1];
    if (mode == "args") {
        // As UTF-8 on every platform (Windows hands argv over in its ANSI code page).
        const std::vector<std::string> args = platform::command_line_args(argc, argv);
        for (std::size_t i = 2; i < args.size(); ++i) std::fwrite(args[i].c_str(), 1, args[i].size() + 1, stdout);
        return 0;
    }
    if (mode == "exit" && argc == 3) return static_cast<int>(std::strtoul(argv[2], nullptr, 0));
    if (mode == "stdin") {
        std::size_t total = 0;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) total += n;
        std::printf("%zu", total);
        return 0;
    }
    if (mode == "flood" && argc == 3) {
        const int blocks = std::atoi(argv[2]);
        for (int i = 0; i < blocks; ++i) {
            const std::string o = block(i, 'o'), e = block(i, 'e');
            std::fwrite(o.data(), 1, o.size(), stdout);
            std::fwrite(e.data(), 1, e.size(), stderr);
        }
        return 0;
    }
    if (mode == "env") {
        for (int i = 2; i < argc; ++i) {
            const char* v = std::getenv(argv[i]);
            if (v) std::printf("%s=%s\n", argv[i], v);
            else std::printf("%s unset\n", argv[i]);
        }
        return 0;
    }
    if (mode == "cat") {
        const std::vector<std::string> args = platform::command_line_args(argc, argv);
        std::FILE* file = args.size() > 2 ? std::fopen(args[2].c_str(), "rb") : stdin;
        if (file == nullptr) {
            std::printf("no %s", args[2].c_str());
            return 0;
        }
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) std::fwrite(buf, 1, n, stdout);
        if (file != stdin) std::fclose(file);
        return 0;
    }
    if (mode == "abort") std::abort();
    if (mode == "background") {
        // A copy of this program, left on our streams.
        auto self = platform::current_executable();
        if (!self || !platform::start_detached(platform::Command(self.value()).arg("late"))) return 101;
        std::fputs("early\n", stdout);
        return 0;
    }
    if (mode == "sleep" && argc == 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
        return 0;
    }
    if (mode == "late") {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::fputs("late\n", stdout);
        return 0;
    }
#ifndef _WIN32
    if (mode == "fds") {
        std::vector<int> listed;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            listed.push_back(std::atoi(entry.path().filename().c_str()));
        // The listing's own descriptor is closed by now and fails the check.
        for (int fd : listed)
            if (fd > 2 && ::fcntl(fd, F_GETFD) != -1) std::printf("%d ", fd);
        return 0;
    }
#endif
    return 100;
}
