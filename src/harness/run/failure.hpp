#pragma once
// How a test fails: an AssertionFailure carrying its message and the source
// position of the check, thrown from the check and caught by the runner at the
// boundary of the test's thread.

#include <cstdint>
#include <exception>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

class AssertionFailure : public std::exception {
public:
    AssertionFailure(std::string message, std::source_location where, std::string summary = {});
    const std::string& message() const { return message_; }
    // One sentence for the machine-readable reports; empty: the message says it.
    const std::string& summary() const { return summary_; }
    const std::source_location& where() const { return where_; }
    // The call trace at the failed check, when call traces were asked for; else empty.
    const std::string& backtrace() const { return backtrace_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
    std::string summary_;
    std::source_location where_;
    std::string backtrace_;
};

[[noreturn]] void fail(std::string message,
                       std::source_location where = std::source_location::current());
// The same with a sentence that machine-readable reports give instead of the
// message, for a message whose first lines are values rather than words.
[[noreturn]] void fail_with_summary(std::string message, std::string summary,
                                    std::source_location where = std::source_location::current());

// The one standard message for an unexpected error value, followed by the
// error's diagnostic form.
std::string unexpected_error_message(std::string_view diagnostic);

// The most bytes of each side a byte list shows; a longer side's list ends
// with "... and N more bytes". So a failure report stays readable, and costs
// no more memory, whatever the size of the sides.
inline constexpr std::size_t shown_bytes_limit = 64 * 1024;
// Whether a byte list shows all of `bytes`.
inline bool shown_whole(std::string_view bytes) { return bytes.size() <= shown_bytes_limit; }

// Renderings of the values an equality failure shows.
std::string show_value(std::int64_t value);
std::string show_value(const std::vector<std::uint8_t>& bytes);  // "[104, 105]"
// "[104, 105, ... and 3 more bytes]" past `limit` bytes.
std::string show_bytes(std::string_view bytes, std::size_t limit = shown_bytes_limit);

// An equality failure's message: the check's own message (may be empty), then
// the actual value, then the expected one. Byte lists go on with both sides
// as text and a line diff, since a list of numbers is hard to read.
std::string equality_message(std::string_view message, std::int64_t actual, std::int64_t expected);
std::string equality_message(std::string_view message, const std::vector<std::uint8_t>& actual,
                             const std::vector<std::uint8_t>& expected);
// The same for bytes held as text, read in place.
std::string bytes_equality_message(std::string_view message, std::string_view actual,
                                   std::string_view expected);

template <class T>
void assert_eq(const T& actual, const T& expected, std::string_view message = {},
               std::source_location where = std::source_location::current()) {
    if (!(actual == expected)) fail(equality_message(message, actual, expected), where);
}

}  // namespace harness

// "assertion failed: " and the text of the condition as written.
#define HARNESS_ASSERT(condition)                                         \
    do {                                                                   \
        if (!(condition)) ::harness::fail("assertion failed: " #condition); \
    } while (false)
