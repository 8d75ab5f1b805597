// The runner's host on the real process.
#include <cerrno>
#include <fstream>
#include <system_error>

#include "platform/env.hpp"
#include "platform/system.hpp"
#include "platform/text.hpp"
#include "host.hpp"

namespace harness {
namespace {

platform::Stream to_platform(OutStream stream) {
    return stream == OutStream::out ? platform::Stream::out : platform::Stream::err;
}

class FileLines final : public LineFile {
public:
    explicit FileLines(std::ofstream file) : file_(std::move(file)) {}
    std::optional<std::string> write(std::string_view bytes) override {
        file_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file_.flush();
        if (!file_) return std::string("could not write to the log file");
        return std::nullopt;
    }

private:
    std::ofstream file_;
};

class PlatformHost final : public Host {
public:
    std::optional<std::string> write(OutStream stream, std::string_view bytes) override {
        platform::Status status = platform::write_stream(to_platform(stream), bytes);
        if (status.ok()) return std::nullopt;
        return status.error().display();
    }
    bool is_console(OutStream stream) override { return platform::is_console(to_platform(stream)); }
    std::optional<std::string> env(const char* name) override {
        auto value = platform::env_native(name);
        if (!value) return std::nullopt;
        return platform::native_to_utf8_lossy(*value);
    }
    unsigned available_parallelism() override { return platform::available_parallelism(); }
    std::uint64_t current_thread_id() override { return platform::current_thread_id(); }
    void set_current_thread_name(std::string_view name) override {
        platform::set_current_thread_name(name);
    }
    std::string capture_backtrace() override { return platform::capture_backtrace(); }
    std::string decode_lossy(std::string_view bytes) override {
        return platform::decode_utf8_lossy(bytes);
    }
    Clock::time_point now() override { return Clock::now(); }
    std::thread spawn(std::function<void()> body) override { return std::thread(std::move(body)); }
    OpenedFile create_line_file(const std::string& path) override {
        errno = 0;
        std::ofstream file(platform::path_from_utf8(path), std::ios::binary | std::ios::trunc);
        if (!file) {
            const int code = errno;
            std::string description =
                code != 0 ? std::generic_category().message(code) + " (os error " +
                                std::to_string(code) + ")"
                          : std::string("the file could not be created");
            return {nullptr, description};
        }
        return {std::make_unique<FileLines>(std::move(file)), {}};
    }
};

}  // namespace

Host& platform_host() {
    static PlatformHost host;
    return host;
}

}  // namespace harness
