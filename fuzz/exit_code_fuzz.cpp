// The golden store's exit-code reading on any file content, against an
// oracle written from the file's grammar: UTF-8 text; Unicode white space
// removed from both ends; then at most one sign, one or more ASCII digits,
// nothing else, and a value that fits a signed 32-bit integer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "golden/golden_store.hpp"
#include "harness/run/failure.hpp"

namespace {

// Code points of the input, or nothing when it is not valid UTF-8.
std::optional<std::vector<char32_t>> code_points(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = 0;
        char32_t cp = 0, min = 0;
        if (b < 0x80) { len = 1; cp = b; }
        else if (b >= 0xC0 && b < 0xE0) { len = 2; cp = b & 0x1F; min = 0x80; }
        else if (b >= 0xE0 && b < 0xF0) { len = 3; cp = b & 0x0F; min = 0x800; }
        else if (b >= 0xF0 && b < 0xF8) { len = 4; cp = b & 0x07; min = 0x10000; }
        else return std::nullopt;
        if (i + len > s.size()) return std::nullopt;
        for (int k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        out.push_back(cp);
        i += len;
    }
    return out;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// What the reading must give: a value, or the words its failure message must hold.
struct Expected {
    std::optional<std::int32_t> value;
    std::string failure;
};

Expected oracle(std::string_view text) {
    const auto cps = code_points(text);
    if (!cps) return {std::nullopt, "stream did not contain valid UTF-8"};
    std::size_t begin = 0, end = cps->size();
    while (begin < end && is_white_space((*cps)[begin])) ++begin;
    while (end > begin && is_white_space((*cps)[end - 1])) --end;
    if (begin == end) return {std::nullopt, "kind: empty text"};
    std::size_t i = begin;
    bool negative = false;
    if ((*cps)[i] == '+' || (*cps)[i] == '-') negative = (*cps)[i++] == '-';
    if (i == end) return {std::nullopt, "kind: invalid digit"};
    std::int64_t value = 0;
    for (; i < end; ++i) {
        const char32_t c = (*cps)[i];
        if (c < '0' || c > '9') return {std::nullopt, "kind: invalid digit"};
        value = value * 10 + (c - '0');
        // The range is left at this digit, whatever follows.
        if (!negative && value > INT32_MAX) return {std::nullopt, "kind: too large"};
        if (negative && -value < INT32_MIN) return {std::nullopt, "kind: too small"};
    }
    return {static_cast<std::int32_t>(negative ? -value : value), {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream file(golden::golden_dir() / "fuzz.exitcode", std::ios::binary | std::ios::trunc);
        file << text;
    }
    const Expected expected = oracle(text);
    try {
        const std::int32_t got = golden::read_golden_exit_code("fuzz");
        if (!expected.value || *expected.value != got) std::abort();
    } catch (const harness::AssertionFailure& failure) {
        if (expected.value) std::abort();
        if (std::string_view(failure.what()).find(expected.failure) == std::string_view::npos) std::abort();
    }
    return 0;
}
