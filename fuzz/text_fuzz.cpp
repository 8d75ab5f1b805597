// UTF-8 decoding with replacement and the UTF-8 <-> UTF-16 conversions, by
// their round-trip properties. The input is read both as UTF-8 bytes and as
// UTF-16 code units.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/text.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool has_unpaired_surrogate(std::u16string_view u) {
    for (std::size_t i = 0; i < u.size(); ++i) {
        const char16_t c = u[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) ++i;
            else return true;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Decoding gives valid UTF-8, keeps valid input as it is, and is idempotent.
    const std::string decoded = decode_utf8_lossy(bytes);
    check(is_valid_utf8(decoded));
    check(is_valid_utf8(bytes) == (decoded == bytes));
    check(decode_utf8_lossy(decoded) == decoded);
    // A replacement never takes away more than it stands for: every input
    // byte gives at most one U+FFFD (three bytes).
    check(decoded.size() <= 3 * bytes.size());

    // To UTF-16 and back gives the decoded text; ill-formed parts are
    // replaced the same way on the way to UTF-16.
    const std::u16string wide = utf8_to_utf16(bytes);
    check(wide == utf8_to_utf16(decoded));
    const auto back = utf16_to_utf8_strict(wide);
    check(back.has_value() && *back == decoded);
    check(utf16_to_utf8_lossy(wide) == decoded);

    // The bytes as UTF-16 code units: strict conversion fails exactly on an
    // unpaired surrogate, lossy is always valid UTF-8, and well-formed UTF-16
    // survives the round trip.
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const std::string lossy = utf16_to_utf8_lossy(units);
    check(is_valid_utf8(lossy));
    const auto strict = utf16_to_utf8_strict(units);
    check(strict.has_value() == !has_unpaired_surrogate(units));
    if (strict) {
        check(*strict == lossy);
        check(utf8_to_utf16(*strict) == units);
    }
    return 0;
}
