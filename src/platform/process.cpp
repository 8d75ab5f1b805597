#include "process.hpp"

namespace platform {

Command& Command::arg(std::string value) {
    args.push_back(std::move(value));
    return *this;
}

Command& Command::env(std::string name, const std::filesystem::path& value) {
    env_overrides.emplace_back(std::move(name), value.native());
    return *this;
}

Command& Command::env_text(std::string name, std::string_view value) {
    env_overrides.emplace_back(std::move(name), native_from_utf8(value));
    return *this;
}

std::int32_t run_exit_code(const RunResult& result) {
    if (!result.status.code) return -1;
    // Two's complement: codes from 0x80000000 up read as negative numbers.
    return static_cast<std::int32_t>(*result.status.code);
}

}  // namespace platform
