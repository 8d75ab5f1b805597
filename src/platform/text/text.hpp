#pragma once
// Text helpers: UTF-8 decoding with replacement, UTF-8 <-> UTF-16, and the
// one conversion by which a path becomes text.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The native character string of a path: std::wstring on Windows, bytes elsewhere.
using NativeString = std::filesystem::path::string_type;

// Decodes UTF-8, replacing each maximal ill-formed subpart by one U+FFFD.
// The result is valid UTF-8; well-formed input comes back unchanged.
std::string decode_utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// The characters of UTF-8 text as code points, one U+FFFD for each maximal
// ill-formed subpart, so that a caller can judge text character by character.
std::u32string utf8_to_code_points(std::string_view bytes);
// Appends the UTF-8 form of `cp`; a surrogate or a value past U+10FFFF is
// not a character and is written as U+FFFD.
void append_utf8(std::string& out, char32_t cp);

// UTF-16 to UTF-8: lossy turns each unpaired surrogate into U+FFFD; strict
// gives nothing when there is one.
std::string utf16_to_utf8_lossy(std::u16string_view text);
std::optional<std::string> utf16_to_utf8_strict(std::u16string_view text);
// UTF-8 (assumed valid; ill-formed parts become U+FFFD) to UTF-16.
std::u16string utf8_to_utf16(std::string_view text);

// Whether a native string is valid Unicode (UTF-8 bytes, or UTF-16 without
// unpaired surrogates).
bool is_valid_unicode(const NativeString& native);
// A native string as UTF-8 text, with U+FFFD wherever it is not valid Unicode.
std::string native_to_utf8_lossy(const NativeString& native);
// The native form of UTF-8 text.
NativeString native_from_utf8(std::string_view text);

// Text made safe inside a JSON string (no quotes added): quote, backslash and
// control characters escaped, everything else unchanged.
std::string json_escape(std::string_view text);

// The one way a path leaves as text: parts that are not valid Unicode become U+FFFD.
std::string path_to_utf8(const std::filesystem::path& path);
// A path from UTF-8 text.
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace platform
