#include "expect.hpp"

#include "harness/run/failure.hpp"

namespace golden {

void fail_unexpected(const platform::Error& error, std::source_location where) {
    harness::fail(harness::unexpected_error_message(error.diagnostic()), where);
}

}  // namespace golden
