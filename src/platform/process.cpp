#include "process.hpp"

#include <thread>

#include "process_io.hpp"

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

namespace platform::detail {

Result<RunResult> collect_run(const ChildStreams& child) {
    RunResult result;
    std::thread out_reader, err_reader;
    const auto join_readers = [&] {
        if (out_reader.joinable()) out_reader.join();
        if (err_reader.joinable()) err_reader.join();
    };
    try {
        out_reader = std::thread(child.read_out, std::ref(result.stdout_bytes));
        err_reader = std::thread(child.read_err, std::ref(result.stderr_bytes));
    } catch (...) {
        child.close_input();
        if (!out_reader.joinable()) child.close_out();
        if (!err_reader.joinable()) child.close_err();
        (void)child.wait(result.status);
        join_readers();
        throw;
    }
    child.close_input();  // empty input: end-of-input at once
    const Status waited = child.wait(result.status);
    join_readers();
    if (!waited) return waited.error();
    return result;
}

}  // namespace platform::detail
