// remove_tree on POSIX: folders whose owner took away their own rights.
// Root ignores those rights, so as root the case runs in a child process that
// has become the unprivileged user nobody.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/fs.hpp"
#include "platform/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

// Runs `body` without the power to ignore permissions; its result is the
// failure text, empty when there is none.
std::string unprivileged(const std::function<std::string()>& body) {
    if (::geteuid() != 0) return body();
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        ::close(fds[0]);
        const std::string failure =
            (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ? "cannot become nobody" : body();
        (void)!::write(fds[1], failure.data(), failure.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string failure;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) failure.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return "the unprivileged child ended abnormally";
    return failure;
}

std::string remove_locked_folders() {
    auto base = platform::TempDir::create();
    if (!base) return base.error().diagnostic();
    const fs::path tree = base.value().path() / "tree";
    for (const char* dir : {"locked/inner", "read-only", "write-only", "empty-locked"})
        fs::create_directories(tree / dir);
    for (const char* file : {"locked/inner/file", "read-only/file", "write-only/file"})
        if (auto written = platform::write_file(tree / file, "x"); !written) return written.error().diagnostic();
    // Innermost first: a folder without rights cannot be changed below.
    const std::pair<const char*, mode_t> modes[] = {
        {"locked/inner", 0}, {"locked", 0}, {"read-only", 0500}, {"write-only", 0300}, {"empty-locked", 0}};
    for (const auto& [dir, mode] : modes)
        if (::chmod((tree / dir).c_str(), mode) != 0) return std::string("cannot chmod ") + dir;

    const platform::Status removed = platform::remove_tree(tree);
    if (!removed) return removed.error().diagnostic();
    if (platform::path_exists(tree)) return "the tree is still there";
    return "";
}

TEST(RemoveTreePosix, FoldersWithoutTheirOwnersRightsAreMadeRemovable) {
    EXPECT_EQ(unprivileged(remove_locked_folders), "");
}

}  // namespace
