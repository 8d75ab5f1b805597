// The tool of the memory benchmark: for any arguments, writes
// BENCH_FLOOD_BYTES bytes to standard output (lines of BENCH_FLOOD_LINE
// bytes, or one line when it is 0 or unset), the listing's hint to standard
// error, and ends with 0, so that golden_list_empty fails at its comparison
// of standard output. With BENCH_FLOOD_STDERR set, the bytes go to standard
// error and it ends with 3, so that the test fails at its exit code.
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main() {
    const char* bytes_text = std::getenv("BENCH_FLOOD_BYTES");
    const char* line_text = std::getenv("BENCH_FLOOD_LINE");
    std::size_t left = bytes_text ? std::strtoull(bytes_text, nullptr, 10) : 0;
    const std::size_t line = line_text ? std::strtoull(line_text, nullptr, 10) : 0;
    const int stream = std::getenv("BENCH_FLOOD_STDERR") ? 2 : 1;
    std::string chunk(1 << 16, 'x');
    if (line > 0)
        for (std::size_t i = line - 1; i < chunk.size(); i += line) chunk[i] = '\n';
    while (left > 0) {
        const std::size_t n = left < chunk.size() ? left : chunk.size();
        if (!write_all(stream, chunk.data(), n)) return 1;
        left -= n;
    }
    const std::string hint = "No online listeners. Pass --all to include offline.\n";
    if (!write_all(2, hint.data(), hint.size())) return 1;
    return stream == 2 ? 3 : 0;
}
