// Kept apart from failure.cpp: only this piece needs the platform's error rendering.
#include "failure.hpp"

namespace harness {

void fail_unexpected(const platform::Error& error, std::source_location where) {
    fail(unexpected_error_message(error.diagnostic()), where);
}

}  // namespace harness
