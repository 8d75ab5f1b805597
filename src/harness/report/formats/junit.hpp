#pragma once
// The JUnit XML report, written as one document when the run ends.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "harness/report/formatter.hpp"

namespace harness {

std::unique_ptr<Formatter> make_junit_formatter(const FormatSettings& settings, ReportWriter& out);

enum class XmlContext { text, attribute };
// Text made safe in an XML 1.0 document, judged character by character:
// markup characters escaped; a character XML 1.0 does not allow (C0
// controls other than tab, line feed and carriage return, U+FFFE, U+FFFF,
// and what is not UTF-8) becomes U+FFFD; a carriage return is written as a
// reference so that parsers keep it, and in an attribute so are line feed
// and tab, which parsers would otherwise turn into spaces.
std::string xml_escape(std::string_view text, XmlContext context);

// "2024-05-01T09:30:00+00:00": the time in UTC, to the second, with its
// offset, so that no reader takes it for its own local time.
std::string junit_timestamp(std::chrono::system_clock::time_point time);

// The most of a tool's output one element of the document holds (a failure's
// body, a test's system-out), before escaping: libxml2's readers refuse a
// text node over 10,000,000 bytes unless told otherwise, and escaping makes
// a byte at most six.
inline constexpr std::size_t junit_body_limit = 1'000'000;
// The most of a failure's first line its `message` attribute holds.
inline constexpr std::size_t junit_message_limit = 1'000;

}  // namespace harness
