#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/base/win32_handle.hpp"
#include "platform/fs/copy_tree.hpp"
#include "platform/fs/folder_entries_win32.hpp"

#include <winioctl.h>  // after <windows.h>, which it needs

namespace platform {

using namespace win32;

namespace {

namespace fs = std::filesystem;

// A folder made, whose entries are still to copy: where it is, where the
// system resolves it (its entries are checked against that), its copy, and
// its name in the tree. Kept in a list rather than on the call stack, so
// that no depth runs the stack out.
struct Pending {
    std::wstring from, resolved, to;
    fs::path entry;
};

using Range = std::pair<std::int64_t, std::int64_t>;  // [start, end)

// The stretches of a sparse file that hold data, or nothing when the file
// system does not tell them.
std::optional<std::vector<Range>> allocated_ranges(HANDLE file, std::int64_t size) {
    std::vector<Range> ranges;
    FILE_ALLOCATED_RANGE_BUFFER query{};
    query.FileOffset.QuadPart = 0;
    query.Length.QuadPart = size;
    std::vector<FILE_ALLOCATED_RANGE_BUFFER> found(64);
    for (;;) {
        DWORD returned = 0;
        const BOOL done = ::DeviceIoControl(file, FSCTL_QUERY_ALLOCATED_RANGES, &query, sizeof query, found.data(),
                                            static_cast<DWORD>(found.size() * sizeof found[0]), &returned, nullptr);
        if (!done && ::GetLastError() != ERROR_MORE_DATA) return std::nullopt;
        const std::size_t count = returned / sizeof found[0];
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t start = found[i].FileOffset.QuadPart;
            ranges.emplace_back(start, std::min(size, start + found[i].Length.QuadPart));
        }
        if (done || count == 0) return ranges;
        const std::int64_t next = ranges.back().second;
        query.FileOffset.QuadPart = next;
        query.Length.QuadPart = size - next;
    }
}

Status copy_range(HANDLE in, HANDLE out, Range range) {
    std::vector<char> buffer(1 << 16);
    for (std::int64_t at = range.first; at < range.second;) {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const DWORD want = static_cast<DWORD>(std::min<std::int64_t>(range.second - at, buffer.size()));
        DWORD got = 0;
        if (!::ReadFile(in, buffer.data(), want, &got, &where)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) return ok_status();
            return last_os_error();
        }
        if (got == 0) return ok_status();  // it shrank meanwhile
        OVERLAPPED to = where;
        DWORD put = 0;
        if (!::WriteFile(out, buffer.data(), got, &put, &to) || put != got) return last_os_error();
        at += got;
    }
    return ok_status();
}

// The attributes a copy keeps. A folder's read-only attribute is not among
// them: it guards nothing in the folder (Explorer reads it as a folder with a
// look of its own), and it would stand in the way of removing the copy.
constexpr DWORD kept_file_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                       FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr DWORD kept_folder_attributes = kept_file_attributes & ~FILE_ATTRIBUTE_READONLY;

class Copy {
public:
    explicit Copy(CopyBudget& budget) : budget_(budget) {}

    std::vector<LeftOut> run(const fs::path& from, const fs::path& to) {
        auto source = verbatim_path(from);
        auto target = verbatim_path(to);
        if (!source || !target) {
            fail({}, !source ? source.error() : target.error());
            return std::move(left_out_);
        }
        const std::wstring& top = source.value();
        const std::size_t slash = top.find_last_of(L'\\');
        copy_entry(top, std::wstring_view(top).substr(slash + 1), resolved_parent(top), target.value(), {}, true);
        while (!pending_.empty()) {
            const Pending folder = std::move(pending_.back());
            pending_.pop_back();
            copy_folder(folder);
        }
        return std::move(left_out_);
    }

private:
    void leave(fs::path entry, std::string why) { left_out_.push_back({std::move(entry), std::move(why), {}}); }
    void fail(fs::path entry, Error error) {
        left_out_.push_back(LeftOut::failed(std::move(entry), std::move(error)));
    }
    // The last error, met making `to`; its code read before the path is made.
    void fail_at(fs::path entry, const std::wstring& to) {
        const DWORD code = ::GetLastError();
        fail(std::move(entry), os_error(code, shown(to)));
    }

    void copy_folder(const Pending& folder) {
        auto entries = list_folder(folder.from);
        if (!entries) return fail(folder.entry, entries.error());
        std::sort(entries.value().begin(), entries.value().end(),
                  [](const Listed& a, const Listed& b) { return a.name < b.name; });
        for (const Listed& e : entries.value()) {
            const fs::path entry = folder.entry / e.name;
            if (budget_.entries_used >= budget_.entries) return leave(entry, detail::too_many(budget_));
            copy_entry(folder.from + L"\\" + e.name, e.name, folder.resolved, folder.to + L"\\" + e.name, entry,
                       false);
        }
    }

    // The entry opened as itself: a link is copied as the link, a folder
    // made and its entries left for later, a file copied.
    void copy_entry(const std::wstring& from, std::wstring_view name, const std::wstring& parent,
                    const std::wstring& to, const fs::path& entry, bool top) {
        auto opened = open_itself(from, name, parent, GENERIC_READ);
        if (!opened) return fail(entry, opened.error());
        if (!opened.value()) return;  // gone meanwhile
        Opened& o = *opened.value();
        if (o.only_as_target)
            return leave(entry, "not kept: a link that this system opens only as what it leads to, not followed");
        if (o.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            copy_link(o.handle.get(), o.attributes, to, entry);
            if (top) leave(entry, detail::top_link({}));
            return;
        }
        if (o.attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!::CreateDirectoryW(to.c_str(), nullptr)) return fail_at(entry, to);
            ++budget_.entries_used;
            if (const DWORD kept = o.attributes & kept_folder_attributes) {
                const Handle made = open_entry(to, FILE_WRITE_ATTRIBUTES);
                if (Status set = made ? set_attributes(made.get(), kept) : Status(last_os_error()); !set)
                    leave(entry, "kept without its attributes: " + set.error().display());
            }
            pending_.push_back({from, o.resolved, to, entry});
            return;
        }
        copy_file(o.handle.get(), o.attributes, to, entry);
    }

    // A link as its reparse data, set on a new entry of the same kind.
    void copy_link(HANDLE from, DWORD attributes, const std::wstring& to, const fs::path& entry) {
        std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
        DWORD size = 0;
        if (!::DeviceIoControl(from, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                               static_cast<DWORD>(data.size()), &size, nullptr))
            return fail(entry, last_os_error());
        const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (folder ? !::CreateDirectoryW(to.c_str(), nullptr)
                   : !Handle(::CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                           nullptr)))
            return fail_at(entry, to);
        Status set = ok_status();
        {
            const Handle link(::CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            DWORD none = 0;
            if (!link || !::DeviceIoControl(link.get(), FSCTL_SET_REPARSE_POINT, data.data(), size, nullptr, 0,
                                            &none, nullptr))
                set = last_os_error();
        }
        if (!set) {
            // An empty entry must not pass for the link.
            (void)(folder ? ::RemoveDirectoryW(to.c_str()) : ::DeleteFileW(to.c_str()));
            return fail(entry, set.error());
        }
        ++budget_.entries_used;
    }

    void copy_file(HANDLE from, DWORD attributes, const std::wstring& to, const fs::path& entry) {
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(from, &size)) return fail(entry, last_os_error());
        std::optional<std::vector<Range>> ranges;
        if (attributes & FILE_ATTRIBUTE_SPARSE_FILE) ranges = allocated_ranges(from, size.QuadPart);
        const bool sparse = ranges.has_value();
        if (!sparse) ranges = std::vector<Range>{{0, size.QuadPart}};
        std::uint64_t data = 0;
        for (const Range& r : *ranges) data += static_cast<std::uint64_t>(r.second - r.first);
        if (data > budget_.bytes - std::min(budget_.bytes, budget_.bytes_used))
            return leave(entry, detail::too_big(data, budget_));
        Status copied = ok_status();
        {
            const Handle out(::CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                           nullptr));
            if (!out) return fail_at(entry, to);
            DWORD none = 0;
            // A file that cannot be made sparse is still copied, holes as zeros.
            if (sparse) (void)::DeviceIoControl(out.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &none, nullptr);
            for (const Range& r : *ranges)
                if (copied) copied = copy_range(from, out.get(), r);
            // The holes at the end too: the copy is as long as the file.
            if (copied && (!::SetFilePointerEx(out.get(), size, nullptr, FILE_BEGIN) || !::SetEndOfFile(out.get())))
                copied = last_os_error();
            // Last, as read-only would refuse the writes through other handles.
            if (copied) copied = set_attributes(out.get(), attributes & kept_file_attributes);
        }
        if (!copied) {
            // A file cut short must not pass for the file.
            (void)::DeleteFileW(to.c_str());
            return fail(entry, copied.error());
        }
        ++budget_.entries_used;
        budget_.bytes_used += data;
    }

    CopyBudget& budget_;
    std::vector<LeftOut> left_out_;
    std::vector<Pending> pending_;
};

}  // namespace

std::vector<LeftOut> copy_tree(const fs::path& from, const fs::path& to, CopyBudget& budget) {
    return Copy(budget).run(from, to);
}

}  // namespace platform
