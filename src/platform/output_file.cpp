#include "output_file.hpp"

#include <utility>

namespace platform {

OutputFile::OutputFile(OutputFile&& other) noexcept : native_(std::exchange(other.native_, closed)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        (void)close();
        native_ = std::exchange(other.native_, closed);
    }
    return *this;
}

OutputFile::~OutputFile() { (void)close(); }

}  // namespace platform
