// The child of the drain benchmark: writes N MiB to standard output and N MiB
// to standard error, 64 KiB at a time, alternating between them.
#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const long mib = argc > 1 ? std::atol(argv[1]) : 256;
    const std::string chunk(65536, 'x');
    for (long i = 0; i < mib * 16; ++i) {
        for (int fd : {1, 2}) {
            std::size_t done = 0;
            while (done < chunk.size()) {
                const ssize_t n = ::write(fd, chunk.data() + done, chunk.size() - done);
                if (n <= 0) return 1;
                done += static_cast<std::size_t>(n);
            }
        }
    }
    return 0;
}
