/*
 * Typed text is sorted in three steps: binary data is refused, bytes that are not wholly valid
 * UTF-8 pass through untouched, and the rest is converted character by character. The strict
 * decoder serves both the validity check and the conversion, and one table drives the mapping in
 * both directions. No state is kept between calls.
 */
#include "tools/typed_text.h"

#include <cstdint>

namespace {

// The characters of Windows-1252's bytes 0x80-0x9F (0 where the byte is
// unused); from 0xA0 on it agrees with Unicode.
constexpr uint16_t cp1252_high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

// Needs i < bytes.size(), since the lead byte is read unchecked. On a result of 0, code may hold a
// partial value. Example: E2 82 AC starts from 2, then gives 0x82, then 0x20AC, and returns 3.
std::size_t decode_utf8(std::string_view bytes, std::size_t i, uint32_t& code) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t extra;
    uint32_t min;
    if (c < 0x80) {
        code = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1, min = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, min = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, min = 0x10000, code = c & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() - i <= extra) return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // C0 80 would decode to 0, below the two-byte minimum of 0x80, so it is rejected as overlong.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return extra + 1;
}

int cp1252_byte_of(uint32_t code) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<int>(code);
    // Codes 0x80-0x9F match no entry and give -1, so an unused byte such as 0x81 does not survive
    // a round trip through unicode_of_cp1252.
    for (int k = 0; k < 32; ++k)
        if (cp1252_high[k] != 0 && cp1252_high[k] == code) return 0x80 + k;
    return -1;
}

uint32_t unicode_of_cp1252(uint8_t byte) {
    if (byte >= 0x80 && byte < 0xA0 && cp1252_high[byte - 0x80] != 0)
        return cp1252_high[byte - 0x80];
    return byte;
}

bool typed_text_is_binary(std::string_view bytes) {
    std::size_t controls = 0;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0) return true;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') ++controls;
    }
    // One control in 8 bytes is still text (8 > 8 fails); two in 15 are binary.
    return controls * 8 > bytes.size();
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        uint32_t code = 0;
        const std::size_t n = decode_utf8(bytes, i, code);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::optional<std::string> typed_text_to_cp1252(std::string_view bytes) {
    if (typed_text_is_binary(bytes)) return std::nullopt;
    if (!is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        uint32_t code = 0;
        // The validity check above guarantees a nonzero length here, so the loop always advances.
        i += decode_utf8(bytes, i, code);
        const int byte = cp1252_byte_of(code);
        out += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return out;
}

std::string unescape_line_ends(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text, or precedes anything but n, is copied as it is.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
