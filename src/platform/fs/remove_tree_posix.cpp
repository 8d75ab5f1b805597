#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/base/posix_calls.hpp"
#include "platform/base/posix_fd.hpp"
#include "platform/fs/folder_entries_posix.hpp"
#include "platform/fs/remove_tree.hpp"

namespace platform {

using posix::Fd;

namespace {

using detail::RemovalErrors;

bool out_of_descriptors(const std::optional<std::int64_t>& code) { return code == EMFILE || code == ENFILE; }

// Opens the folder `name` in `parent` for reading, never through a link, and
// gives it its owner's rights back: without them it could be neither listed
// nor emptied. The rights are changed through the opened folder itself, so a
// folder swapped for a link meanwhile changes nothing outside the tree. A
// folder without read rights cannot be opened for reading: it is first opened
// as a bare reference (O_PATH), changed through that and then reopened.
// The name is opened through the table of calls, so that a test may swap the
// folder for a link at each step.
struct OpenedDir {
    Fd fd;
    struct stat st;  // as opened, its rights given back or not
};

Result<OpenedDir> open_dir_for_removal(int parent, const char* name) {
    constexpr int dir_flags = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const auto open_at = detail::posix_calls().openat;
    Fd dir(open_at(parent, name, O_RDONLY | dir_flags));
    if (!dir && errno == EACCES) {
        const Fd ref(open_at(parent, name, O_PATH | dir_flags));
        if (!ref) return last_os_error();
        struct stat st {};
        if (::fstat(ref.get(), &st) != 0) return last_os_error();
        // fchmod refuses an O_PATH descriptor; its /proc name stands for the same folder.
        const std::string self = "/proc/self/fd/" + std::to_string(ref.get());
        if (::chmod(self.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0) return last_os_error();
        dir = Fd(::openat(ref.get(), ".", O_RDONLY | dir_flags));
    }
    if (!dir) return last_os_error();
    struct stat st {};
    if (::fstat(dir.get(), &st) != 0) return last_os_error();
    if ((st.st_mode & S_IRWXU) != S_IRWXU) (void)::fchmod(dir.get(), (st.st_mode & 07777) | S_IRWXU);
    return OpenedDir{std::move(dir), st};
}

// A folder on the way down: who it is, its name in its parent, and the
// subfolders it still holds. Only the folder being emptied is open, so any
// depth takes one descriptor, and each folder is listed once.
struct Level {
    dev_t dev;
    ino_t ino;
    std::string name;
    std::vector<std::string> subfolders;
};

std::filesystem::path path_of(const std::filesystem::path& root, const std::vector<Level>& levels,
                              const std::string* name = nullptr) {
    std::filesystem::path path = root;
    for (std::size_t i = 1; i < levels.size(); ++i) path /= levels[i].name;
    if (name) path /= *name;
    return path;
}

// Deletes what `dir`, the last of `levels`, holds but its subfolders, which
// are noted there to be descended into. An entry is judged by the type its
// listing gives, and looked at only where it gives none; one that became a
// folder after it was listed is descended into all the same.
Status empty_but_subfolders(const OpenedDir& dir, const std::filesystem::path& root, std::vector<Level>& levels,
                            RemovalErrors& errors) {
    levels.back().dev = dir.st.st_dev;
    levels.back().ino = dir.st.st_ino;
    auto entries = posix::folder_entries(dir.fd.get());
    if (!entries) return entries.error();
    for (posix::FolderEntry& entry : entries.value()) {
        bool folder = entry.type == DT_DIR;
        if (entry.type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dir.fd.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (const int code = errno; code != ENOENT) errors.add(os_error(code, path_of(root, levels, &entry.name)));
                continue;
            }
            folder = S_ISDIR(st.st_mode);
        }
        if (!folder && ::unlinkat(dir.fd.get(), entry.name.c_str(), 0) != 0) {
            if (errno == EISDIR) folder = true;
            else if (const int code = errno; code != ENOENT) errors.add(os_error(code, path_of(root, levels, &entry.name)));
        }
        if (folder) levels.back().subfolders.push_back(std::move(entry.name));
    }
    return ok_status();
}

}  // namespace

// The tree is walked down and back up through "..", checking on the way up
// that each parent is still the folder that was left: a tree moved meanwhile
// ends the pass rather than deleting elsewhere.
void detail::remove_tree_pass(const std::filesystem::path& path, RemovalErrors& errors) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) errors.add(last_os_error(path));
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) errors.add(last_os_error(path));
        return;
    }
    auto opened = open_dir_for_removal(AT_FDCWD, path.c_str());
    // Gone meanwhile (another remover, the tool itself): nothing left to do.
    if (!opened && opened.error().os_code() == ENOENT) return;
    // Out of descriptors: an empty folder needs none to go.
    if (!opened && out_of_descriptors(opened.error().os_code()) && ::rmdir(path.c_str()) == 0) return;
    if (!opened) return errors.add(file_error(path, opened.error()));
    std::vector<Level> levels(1);
    if (Status listed = empty_but_subfolders(opened.value(), path, levels, errors); !listed)
        return errors.add(file_error(path, listed.error()));
    Fd dir = std::move(opened.value().fd);
    for (;;) {
        Level& here = levels.back();
        if (!here.subfolders.empty()) {
            std::string name = std::move(here.subfolders.back());
            here.subfolders.pop_back();
            auto child = open_dir_for_removal(dir.get(), name.c_str());
            if (!child) {
                if (child.error().os_code() != ENOENT) errors.add(file_error(path_of(path, levels, &name), child.error()));
                continue;
            }
            levels.push_back(Level{0, 0, std::move(name), {}});
            if (Status listed = empty_but_subfolders(child.value(), path, levels, errors); !listed) {
                errors.add(file_error(path_of(path, levels), listed.error()));
                levels.pop_back();
                continue;
            }
            dir = std::move(child.value().fd);
            continue;
        }
        // Emptied: up to its parent, which removes it. Its path is made only
        // for an error: making it each time would cost as much as the depth.
        if (levels.size() == 1) {
            dir.reset();
            if (::rmdir(path.c_str()) != 0 && errno != ENOENT) errors.add(last_os_error(path));
            return;
        }
        Fd parent(::openat(dir.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat up {};
        if (!parent || ::fstat(parent.get(), &up) != 0) {
            const int code = errno;
            return errors.add(os_error(code, path_of(path, levels)));
        }
        const Level& above = levels[levels.size() - 2];
        if (up.st_dev != above.dev || up.st_ino != above.ino) {
            return errors.add(
                custom_error(ErrorKind::other, "the folder was moved while it was being removed", path_of(path, levels)));
        }
        dir = std::move(parent);
        if (::unlinkat(dir.get(), here.name.c_str(), AT_REMOVEDIR) != 0)
            if (const int code = errno; code != ENOENT) errors.add(os_error(code, path_of(path, levels)));
        levels.pop_back();
    }
}

bool detail::may_pass(const Error& error) {
    // Unlinking never waits for other processes here, but a process still
    // writing into the tree refills a folder after it was listed; the next
    // pass lists it again. Descriptors come free as other threads close theirs.
    return error.os_code() == ENOTEMPTY || error.os_code() == EEXIST || out_of_descriptors(error.os_code());
}

}  // namespace platform
