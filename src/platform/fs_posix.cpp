#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "fs.hpp"
#include "posix_fd.hpp"

namespace platform {

using posix::Fd;

Result<std::string> read_file(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return last_os_error().with_path(path);
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_os_error().with_path(path);  // EISDIR for a folder
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    return data;
}

Status create_dir_exclusive(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0777) != 0) return last_os_error().with_path(path);
    return ok_status();
}

namespace {

using detail::RemovalErrors;

// The names in an open folder, read to the end before anything is deleted.
Result<std::vector<std::string>> entry_names(int dir_fd) {
    const int copy = ::dup(dir_fd);  // fdopendir takes over the descriptor it is given
    if (copy < 0) return last_os_error();
    const posix::Dir dir(::fdopendir(copy));
    if (!dir) {
        const Error error = last_os_error();
        ::close(copy);
        return error;
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) return last_os_error();
            return names;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
}

void remove_entry(int parent, const char* name, const std::filesystem::path& path, RemovalErrors& errors);

void remove_children(int dir_fd, const std::filesystem::path& dir, RemovalErrors& errors) {
    auto names = entry_names(dir_fd);
    if (!names) return errors.add(names.error().with_path(dir));
    for (const std::string& name : names.value()) remove_entry(dir_fd, name.c_str(), dir / name, errors);
}

// Removes `name` in the folder `parent` (or a whole path with AT_FDCWD). It is
// examined without following a link, so a link is unlinked like a file. A
// folder gets its owner's rights back first: without them it could be neither
// listed nor emptied. chmod is given folders only, as it would follow a link.
void remove_entry(int parent, const char* name, const std::filesystem::path& path, RemovalErrors& errors) {
    struct stat st {};
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) errors.add(last_os_error().with_path(path));
        return;
    }
    int flags = 0;
    if (S_ISDIR(st.st_mode)) {
        if ((st.st_mode & S_IRWXU) != S_IRWXU) (void)::fchmodat(parent, name, st.st_mode | S_IRWXU, 0);
        Fd dir(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dir) return errors.add(last_os_error().with_path(path));
        remove_children(dir.get(), path, errors);
        flags = AT_REMOVEDIR;
    }
    if (::unlinkat(parent, name, flags) != 0 && errno != ENOENT) errors.add(last_os_error().with_path(path));
}

}  // namespace

void detail::remove_tree_pass(const std::filesystem::path& path, RemovalErrors& errors) {
    remove_entry(AT_FDCWD, path.c_str(), path, errors);
}

bool detail::may_pass(const Error&) {
    // Unlinking never waits for other processes here; what failed stays failed.
    return false;
}

}  // namespace platform
