#include "harness/run/failure.hpp"

#include <algorithm>

#include "harness/run/test_context.hpp"
#include "platform/system/backtrace.hpp"
#include "platform/text/text_diff.hpp"

namespace harness {

AssertionFailure::AssertionFailure(std::string message, std::source_location where, std::string summary)
    : message_(std::move(message)), summary_(std::move(summary)), where_(where) {
    // The trace is taken here, while the failed check is still on the stack.
    if (TestContext* context = current_test(); context != nullptr && context->want_backtrace)
        backtrace_ = context->host->capture_backtrace();
}

void fail(std::string message, std::source_location where) {
    throw AssertionFailure(std::move(message), where);
}

void fail_with_summary(std::string message, std::string summary, std::source_location where) {
    throw AssertionFailure(std::move(message), where, std::move(summary));
}

std::string unexpected_error_message(std::string_view diagnostic) {
    return "unexpected error: " + std::string(diagnostic);
}

std::string show_value(std::int64_t value) { return std::to_string(value); }

std::string show_value(const std::vector<std::uint8_t>& bytes) {
    return show_bytes({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::string show_bytes(std::string_view bytes, std::size_t limit) {
    const std::size_t shown = std::min(bytes.size(), limit);
    std::string text = "[";
    text.reserve(shown * 5 + 40);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(static_cast<unsigned char>(bytes[i]));
    }
    if (shown < bytes.size()) {
        const std::size_t more = bytes.size() - shown;
        text += (shown > 0 ? ", ... and " : "... and ") + std::to_string(more) + (more == 1 ? " more byte" : " more bytes");
    }
    text += "]";
    return text;
}

namespace {

std::string two_lines(std::string_view message, std::string_view actual, std::string_view expected) {
    std::string text;
    if (!message.empty()) {
        text += message;
        text += '\n';
    }
    text += "  actual: ";
    text += actual;
    text += "\nexpected: ";
    text += expected;
    return text;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string byte_lists(std::string_view message, std::string_view actual, std::string_view expected) {
    return two_lines(message, show_bytes(actual), show_bytes(expected)) + '\n' +
           platform::text_difference(actual, expected);
}

}  // namespace

std::string equality_message(std::string_view message, std::int64_t actual, std::int64_t expected) {
    return two_lines(message, show_value(actual), show_value(expected));
}

std::string equality_message(std::string_view message, const std::vector<std::uint8_t>& actual,
                             const std::vector<std::uint8_t>& expected) {
    return byte_lists(message, as_text(actual), as_text(expected));
}

std::string bytes_equality_message(std::string_view message, std::string_view actual,
                                   std::string_view expected) {
    return byte_lists(message, actual, expected);
}

}  // namespace harness
