#include "test_stop.hpp"

#include <cstdint>

#include "platform/text/parse_int.hpp"
#include "test_context.hpp"
#include "variables.hpp"

namespace harness {

platform::Result<std::optional<std::chrono::seconds>> resolve_stop_after(
    const std::optional<std::string>& env_value) {
    if (!env_value) return std::optional<std::chrono::seconds>();
    // 32 bits of seconds: any deadline made of them fits the steady clock.
    auto n = platform::parse_int<std::uint32_t>(*env_value);
    if (!n || n.value() == 0) return refused_variable(stop_after_var, *env_value);
    return std::optional(std::chrono::seconds(n.value()));
}

std::optional<TestStop> current_test_stop() {
    const TestContext* context = current_test();
    if (context == nullptr) return std::nullopt;
    return context->stop;
}

}  // namespace harness
