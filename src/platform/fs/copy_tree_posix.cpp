#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/base/posix_calls.hpp"
#include "platform/base/posix_fd.hpp"
#include "platform/fs/copy_tree.hpp"
#include "platform/fs/folder_entries_posix.hpp"

namespace platform {

using posix::Fd;

namespace {

namespace fs = std::filesystem;

constexpr int dir_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string_view kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "an entry of another kind";
}

// A folder on the way down, on both sides: who it is, its name in its
// parent, and the subfolders still to copy. Only the folder being copied is
// open, on each side, so any depth takes two descriptors.
struct Level {
    dev_t dev = 0, to_dev = 0;
    ino_t ino = 0, to_ino = 0;
    std::string name;
    std::vector<std::string> subfolders;  // the next one last
};

// Calls `each(start, end)` for every stretch of data of the first `size`
// bytes of the open file, holes skipped where the file system tells them.
template <class Each>
Status for_each_data(int fd, off_t size, Each each) {
    off_t at = 0;
    while (at < size) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) return ok_status();  // only a hole is left
            if (errno != EINVAL) return last_os_error();
            // No holes known here: the rest is data.
            if (Status done = each(at, size); !done) return done;
            return ok_status();
        }
        if (data >= size) return ok_status();
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0) return last_os_error();
        hole = std::min(hole, size);
        if (Status done = each(data, hole); !done) return done;
        at = hole;
    }
    return ok_status();
}

// Copies [start, end) of `in` to the same place in `out`: in the kernel
// where it can, else through a buffer. A file that shrank meanwhile ends it.
Status copy_stretch(int in, int out, off_t start, off_t end) {
    off_t from = start, to = start;
    while (from < end) {
        const ssize_t n = ::copy_file_range(in, &from, out, &to, static_cast<std::size_t>(end - from), 0);
        if (n > 0) continue;
        if (n == 0) return ok_status();
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return last_os_error();
        break;  // not between these file systems: by hand
    }
    char buffer[1 << 16];
    while (from < end) {
        const ssize_t n = ::pread(in, buffer, static_cast<std::size_t>(std::min<off_t>(end - from, sizeof buffer)), from);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return last_os_error();
        if (n == 0) return ok_status();
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(out, buffer + done, static_cast<std::size_t>(n - done), from + done);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return last_os_error();
            done += w;
        }
        from += n;
    }
    return ok_status();
}

class Copy {
public:
    explicit Copy(CopyBudget& budget) : budget_(budget) {}

    std::vector<LeftOut> run(const fs::path& from, const fs::path& to);

private:
    fs::path entry(const std::string* name = nullptr) const {
        fs::path path;
        for (std::size_t i = 1; i < levels_.size(); ++i) path /= levels_[i].name;
        if (name) path /= *name;
        return path;
    }
    void leave(fs::path entry, std::string why) { left_out_.push_back({std::move(entry), std::move(why), {}}); }
    void fail(fs::path entry, Error error) {
        left_out_.push_back(LeftOut::failed(entry, file_error(entry, error)));
    }

    void copy_top(const fs::path& from, const fs::path& to, int code);
    void copy_entries(int from, int to);
    // Copies `name` in the folder `from` to `to_name` in the folder `to`.
    void copy_file(int from, const char* name, const struct stat& seen, int to, const char* to_name,
                   const fs::path& entry);
    void copy_link(int from, const char* name, const struct stat& seen, int to, const char* to_name,
                   const fs::path& entry);
    bool identify(Level& level, int from, int to);

    CopyBudget& budget_;
    std::vector<Level> levels_;
    std::vector<LeftOut> left_out_;
};

bool Copy::identify(Level& level, int from, int to) {
    struct stat a {}, b {};
    if (::fstat(from, &a) != 0 || ::fstat(to, &b) != 0) return false;
    level.dev = a.st_dev;
    level.ino = a.st_ino;
    level.to_dev = b.st_dev;
    level.to_ino = b.st_ino;
    return true;
}

void Copy::copy_link(int from, const char* name, const struct stat& seen, int to, const char* to_name,
                     const fs::path& entry) {
    std::string target(static_cast<std::size_t>(seen.st_size) + 1, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(from, name, target.data(), target.size());
        if (n < 0) return fail(entry, last_os_error());
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            break;
        }
        target.resize(target.size() * 2);  // it grew meanwhile
    }
    if (::symlinkat(target.c_str(), to, to_name) != 0) return fail(entry, last_os_error());
    ++budget_.entries_used;
}

void Copy::copy_file(int from, const char* name, const struct stat& seen, int to, const char* to_name,
                     const fs::path& entry) {
    // Never through a link, never waiting on a pipe put in its place.
    const Fd in(detail::posix_calls().openat(from, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!in) return fail(entry, last_os_error());
    struct stat now {};
    if (::fstat(in.get(), &now) != 0) return fail(entry, last_os_error());
    if (!S_ISREG(now.st_mode) || now.st_dev != seen.st_dev || now.st_ino != seen.st_ino)
        return leave(entry, detail::changed());
    std::uint64_t data = 0;
    if (Status counted = for_each_data(in.get(), now.st_size, [&](off_t start, off_t end) {
            data += static_cast<std::uint64_t>(end - start);
            return ok_status();
        });
        !counted)
        return fail(entry, counted.error());
    if (data > budget_.bytes - std::min(budget_.bytes, budget_.bytes_used)) return leave(entry, detail::too_big(data, budget_));
    const Fd out(::openat(to, to_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          (now.st_mode & 0777) | S_IRUSR | S_IWUSR));
    if (!out) return fail(entry, last_os_error());
    Status copied = for_each_data(in.get(), now.st_size,
                                  [&](off_t start, off_t end) { return copy_stretch(in.get(), out.get(), start, end); });
    // The holes at the end too: the copy is as long as the file.
    if (copied && ::ftruncate(out.get(), now.st_size) != 0) copied = last_os_error();
    if (!copied) {
        // A file cut short must not pass for the file.
        (void)::unlinkat(to, to_name, 0);
        return fail(entry, copied.error());
    }
    ++budget_.entries_used;
    budget_.bytes_used += data;
}

void Copy::copy_entries(int from, int to) {
    auto listed = posix::folder_entries(from);
    if (!listed) return fail(entry(), listed.error());
    std::vector<std::string> names;
    for (posix::FolderEntry& e : listed.value()) names.push_back(std::move(e.name));
    std::sort(names.begin(), names.end());
    Level& here = levels_.back();
    for (const std::string& name : names) {
        if (budget_.entries_used >= budget_.entries) {
            leave(entry(&name), detail::too_many(budget_));
            break;
        }
        struct stat st {};
        if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) fail(entry(&name), last_os_error());
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (::mkdirat(to, name.c_str(), (st.st_mode & 0777) | S_IRWXU) != 0) {
                fail(entry(&name), last_os_error());
                continue;
            }
            ++budget_.entries_used;
            here.subfolders.push_back(name);
        } else if (S_ISREG(st.st_mode)) {
            copy_file(from, name.c_str(), st, to, name.c_str(), entry(&name));
        } else if (S_ISLNK(st.st_mode)) {
            copy_link(from, name.c_str(), st, to, name.c_str(), entry(&name));
        } else {
            leave(entry(&name), detail::other_kind(kind_of(st.st_mode)));
        }
    }
    std::reverse(here.subfolders.begin(), here.subfolders.end());
}

// The top is not a folder (or not one that opens): a link is kept as the
// link, and said to be one, since what it leads to is not copied.
void Copy::copy_top(const fs::path& from, const fs::path& to, int code) {
    struct stat st {};
    if ((code != ELOOP && code != ENOTDIR) || ::lstat(from.c_str(), &st) != 0)
        return fail({}, os_error(code, from));
    if (S_ISLNK(st.st_mode)) {
        copy_link(AT_FDCWD, from.c_str(), st, AT_FDCWD, to.c_str(), {});
        std::error_code ec;
        const fs::path target = fs::read_symlink(from, ec);
        if (left_out_.empty())
            leave({}, detail::top_link(target.string()));
    } else if (S_ISREG(st.st_mode)) {
        copy_file(AT_FDCWD, from.c_str(), st, AT_FDCWD, to.c_str(), {});
    } else {
        leave({}, detail::other_kind(kind_of(st.st_mode)));
    }
}

std::vector<LeftOut> Copy::run(const fs::path& from, const fs::path& to) {
    Fd src(detail::posix_calls().openat(AT_FDCWD, from.c_str(), dir_flags));
    if (!src) {
        copy_top(from, to, errno);
        return std::move(left_out_);
    }
    if (::mkdir(to.c_str(), 0700) != 0) {
        fail({}, last_os_error(to));
        return std::move(left_out_);
    }
    Fd dst(::open(to.c_str(), dir_flags));
    levels_.emplace_back();
    if (!dst || !identify(levels_.back(), src.get(), dst.get())) {
        fail({}, last_os_error(to));
        return std::move(left_out_);
    }
    ++budget_.entries_used;
    copy_entries(src.get(), dst.get());
    for (;;) {
        Level& here = levels_.back();
        if (!here.subfolders.empty()) {
            std::string name = std::move(here.subfolders.back());
            here.subfolders.pop_back();
            Fd child(detail::posix_calls().openat(src.get(), name.c_str(), dir_flags));
            if (!child) {
                if (errno == ELOOP || errno == ENOTDIR) leave(entry(&name), detail::changed());
                else fail(entry(&name), last_os_error());
                continue;
            }
            Fd child_to(::openat(dst.get(), name.c_str(), dir_flags));
            if (!child_to) {
                fail(entry(&name), last_os_error());
                continue;
            }
            levels_.push_back(Level{});
            levels_.back().name = std::move(name);
            if (!identify(levels_.back(), child.get(), child_to.get())) {
                fail(entry(), last_os_error());
                levels_.pop_back();
                continue;
            }
            copy_entries(child.get(), child_to.get());
            src = std::move(child);
            dst = std::move(child_to);
            continue;
        }
        if (levels_.size() == 1) return std::move(left_out_);
        // Up through "..", which must lead to the folders that were left: a
        // tree moved meanwhile ends the copy rather than copying elsewhere.
        Fd parent(::openat(src.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        Fd parent_to(::openat(dst.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const Level& above = levels_[levels_.size() - 2];
        struct stat a {}, b {};
        if (!parent || !parent_to || ::fstat(parent.get(), &a) != 0 || ::fstat(parent_to.get(), &b) != 0 ||
            a.st_dev != above.dev || a.st_ino != above.ino || b.st_dev != above.to_dev || b.st_ino != above.to_ino) {
            fail(entry(), custom_error(ErrorKind::other, "the folder was moved while it was being copied"));
            return std::move(left_out_);
        }
        src = std::move(parent);
        dst = std::move(parent_to);
        levels_.pop_back();
    }
}

}  // namespace

std::vector<LeftOut> copy_tree(const fs::path& from, const fs::path& to, CopyBudget& budget) {
    return Copy(budget).run(from, to);
}

}  // namespace platform
