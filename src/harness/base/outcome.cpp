#include "harness/base/outcome.hpp"

namespace harness {

std::string_view failure_type(FailureKind kind) {
    switch (kind) {
        case FailureKind::check: break;
        case FailureKind::exception: return "exception";
        case FailureKind::should_have_failed: return "should_fail";
        case FailureKind::over_budget: return "time_limit";
        case FailureKind::flaky: return "flaky";
    }
    return "assertion";
}

}  // namespace harness
