#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text.hpp"

namespace test_support {

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
inline const std::string fffd = "\xEF\xBF\xBD";

// Every occurrence of `from`, left to right, replaced by `to`; text that a
// replacement brings in is not searched again.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

// `text` as a test name can hold it: ASCII letters, digits and '_', every
// other byte turned into '_'.
std::string identifier(std::string_view text);

// Native text with a part that is not valid Unicode between two UTF-8 pieces:
// a lone surrogate where native text is UTF-16, a stray byte elsewhere.
platform::NativeString not_unicode(std::string_view before, std::string_view after);

// The pieces of a child's output that ends each piece with `end` (the last
// may lack it): NUL-ended arguments, lines.
std::vector<std::string> pieces(std::string_view text, char end);

}  // namespace test_support
