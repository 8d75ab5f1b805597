#include "test_timeout.hpp"

#include <cstdint>

#include "platform/parse_int.hpp"
#include "options.hpp"
#include "test_context.hpp"

namespace harness {

platform::Result<std::optional<std::chrono::seconds>> resolve_test_timeout(
    const std::optional<std::string>& env_value) {
    if (!env_value) return std::optional<std::chrono::seconds>();
    // 32 bits of seconds: any deadline made of them fits the steady clock.
    auto n = platform::parse_int<std::uint32_t>(*env_value);
    if (!n || n.value() == 0)
        return platform::custom_error(platform::ErrorKind::invalid_input,
                                      std::string(timeout_var) + " is set to \"" + *env_value +
                                          "\", but it should be a positive whole number of seconds");
    return std::optional(std::chrono::seconds(n.value()));
}

std::optional<TestTimeout> current_test_timeout() {
    const TestContext* context = current_test();
    if (context == nullptr) return std::nullopt;
    return context->time_limit;
}

}  // namespace harness
