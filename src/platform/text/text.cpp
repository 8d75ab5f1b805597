/*
 * Converts text between UTF-8, UTF-16, code points and the platform's native string, and escapes
 * it for JSON. UTF-8 input is read through for_each_step, which calls decode_one and hands each
 * piece to the caller's lambda; UTF-16 input goes through utf16_to_utf8. The lossy conversions put
 * U+FFFD where input is ill-formed, while the strict and validating ones report it. The native
 * functions at the end choose between the two encodings by the size of the string's character
 * type.
 */
#include "platform/text/text.hpp"

#include <cstdint>

namespace platform {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

// Surrogates and values above 0x10FFFF have no UTF-8 form and become U+FFFD, so what is appended
// is well-formed for any cp. The lead byte carries the top bits and each later byte six more:
// U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        out += replacement;
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

// One step of UTF-8 decoding at `i`. Returns the number of bytes taken and
// sets `cp`, or returns the length of the maximal ill-formed subpart (at
// least 1) with `valid` false.
std::size_t decode_one(std::string_view s, std::size_t i, char32_t& cp, bool& valid) {
    // The caller must pass i below s.size(), as the first byte is read unchecked.
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b0 = byte(i);
    valid = false;
    if (b0 < 0x80) {
        cp = b0;
        valid = true;
        return 1;
    }
    std::size_t need;
    std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        // E0 followed by 80 to 9F would be an overlong form of a value below 0x800; F0 has the
        // same limit below for values under 0x10000.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        // F4 90 would already be 0x110000, past the last code point.
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // A stray continuation byte, or a lead byte that can never occur, is an ill-formed piece
        // by itself.
        return 1;
    }
    std::size_t taken = 1;
    for (std::size_t k = 0; k < need; ++k) {
        if (i + taken >= s.size()) return taken;
        const std::uint8_t b = byte(i + taken);
        const std::uint8_t min = k == 0 ? lo : 0x80;
        const std::uint8_t max = k == 0 ? hi : 0xBF;
        // The byte that breaks the sequence is not counted, so the next step starts on it: E2 82
        // 41 yields a two-byte ill-formed piece and then "A".
        if (b < min || b > max) return taken;
        cp = (cp << 6) | (b & 0x3F);
        ++taken;
    }
    valid = true;
    return taken;
}

// Walks the UTF-8 text one decoding step at a time: `step(piece, code point,
// valid)` for each well-formed character or maximal ill-formed subpart, until
// it returns false.
template <class Step>
void for_each_step(std::string_view text, Step step) {
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        bool valid = false;
        const std::size_t n = decode_one(text, i, cp, valid);
        if (!step(text.substr(i, n), cp, valid)) return;
        // n is at least 1 even for ill-formed input, so the loop always ends.
        i += n;
    }
}

// Gives nullopt only when lossy is false and a surrogate has no partner.
template <class Units>
std::optional<std::string> utf16_to_utf8(const Units& text, bool lossy) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t u = static_cast<std::uint16_t>(text[i]);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size()) {
            const char32_t v = static_cast<std::uint16_t>(text[i + 1]);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i skips
                // the low half just used.
                append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++i;
                continue;
            }
        }
        // Reached by a low surrogate with no high one before it, and by a high one at the end or
        // before anything but a low one. Only this unit is used up; the next is judged afresh.
        if (u >= 0xD800 && u <= 0xDFFF) {
            if (!lossy) return std::nullopt;
            out += replacement;
            continue;
        }
        append_utf8(out, u);
    }
    return out;
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
    // An ASCII start (often the whole text) is its own decoding, taken at once.
    std::size_t ascii = 0;
    // The size is tested before the byte is read, so an empty view is never dereferenced.
    for (const char* c = bytes.data(); ascii < bytes.size() && static_cast<unsigned char>(*c) < 0x80; ++c)
        ++ascii;
    std::string out;
    out.reserve(bytes.size());
    out.append(bytes.substr(0, ascii));
    // Bytes of a multi-byte character are all 0x80 or above, so the cut after the ASCII run cannot
    // split one.
    for_each_step(bytes.substr(ascii), [&](std::string_view piece, char32_t, bool valid) {
        if (valid) out.append(piece);
        else out += replacement;
        return true;
    });
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    bool all_valid = true;
    // The assignment is also the result, so the walk stops at the first ill-formed piece. Empty
    // text counts as valid.
    for_each_step(bytes, [&](std::string_view, char32_t, bool valid) { return all_valid = valid; });
    return all_valid;
}

std::u32string utf8_to_code_points(std::string_view bytes) {
    std::u32string out;
    // Each step takes at least one byte and adds one code point, so the byte count is an upper
    // bound.
    out.reserve(bytes.size());
    for_each_step(bytes, [&](std::string_view, char32_t cp, bool valid) {
        out += valid ? cp : char32_t{0xFFFD};
        return true;
    });
    return out;
}

// With lossy set, utf16_to_utf8 never returns nullopt, so there is always a value to dereference.
std::string utf16_to_utf8_lossy(std::u16string_view text) { return *utf16_to_utf8(text, true); }

std::optional<std::string> utf16_to_utf8_strict(std::u16string_view text) {
    return utf16_to_utf8(text, false);
}

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for_each_step(text, [&](std::string_view, char32_t cp, bool valid) {
        if (!valid) cp = 0xFFFD;
        if (cp >= 0x10000) {
            // The 20 bits left after subtracting 0x10000 are split in two: 0x1F600 leaves 0xF600,
            // giving D83D and DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        return true;
    });
    return out;
}

// The native string is UTF-16 on Windows and bytes elsewhere; templates keep
// the branch that does not apply from being compiled.
template <class S>
bool valid_unicode_of(const S& native) {
    // The units are copied into a u16string because the native character type, though two bytes
    // wide, need not be char16_t.
    if constexpr (sizeof(typename S::value_type) == 2)
        return utf16_to_utf8_strict(std::u16string(native.begin(), native.end())).has_value();
    else
        return is_valid_utf8(native);
}

template <class S>
std::string lossy_utf8_of(const S& native) {
    if constexpr (sizeof(typename S::value_type) == 2)
        return utf16_to_utf8_lossy(std::u16string(native.begin(), native.end()));
    else
        return decode_utf8_lossy(native);
}

template <class S>
S native_of(std::string_view text) {
    if constexpr (sizeof(typename S::value_type) == 2) {
        const std::u16string wide = utf8_to_utf16(text);
        return S(wide.begin(), wide.end());
    } else {
        return S(text);
    }
}

bool is_valid_unicode(const NativeString& native) { return valid_unicode_of(native); }
std::string native_to_utf8_lossy(const NativeString& native) { return lossy_utf8_of(native); }
NativeString native_from_utf8(std::string_view text) { return native_of<NativeString>(text); }

// Returns the escaped content without surrounding quotes. Bytes from 0x80 up pass through
// unchanged, so the result is valid UTF-8 only if the input was.
std::string json_escape(std::string_view text) {
    // The start that needs no escape (often the whole text) goes over at once.
    std::size_t plain = 0;
    for (const char* c = text.data(); plain < text.size(); ++c, ++plain)
        if (*c == '"' || *c == '\\' || static_cast<unsigned char>(*c) < 0x20) break;
    std::string out;
    out.reserve(text.size());
    out.append(text.data(), plain);
    for (char c : text.substr(plain)) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // Where char is signed, bytes from 0x80 up are negative; without the cast they
                // would be taken for control characters.
                if (static_cast<unsigned char>(c) < 0x20) {
                    static constexpr char hex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[(c >> 4) & 0xF];
                    out += hex[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// Lossy: a path that is not valid Unicode comes out with U+FFFD in it and may not lead back to the
// same file through path_from_utf8.
std::string path_to_utf8(const std::filesystem::path& path) {
    return native_to_utf8_lossy(path.native());
}

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(native_from_utf8(text));
}

}  // namespace platform
