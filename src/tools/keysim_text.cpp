/*
 * Turns text into Windows-1252 before the keyboard simulation gets it. One strict decoder,
 * next_utf8, serves two passes: the first decides whether the whole text is UTF-8 with something
 * beyond ASCII, the second converts it. A file that fails the first pass, cannot be opened or is
 * too long goes to load_text_file by its path; converted text goes to load_text_buffer from
 * memory.
 */
#include "tools/keysim_text.h"

#include "core/files.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace {

// Code points of Windows-1252 bytes 80h-9Fh (0 where the byte is unused).
constexpr std::array<char32_t, 32> cp1252_high = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The next character of UTF-8 text at i (advancing i), or nothing when the
// bytes there are not a valid, shortest-form sequence.
std::optional<char32_t> next_utf8(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<uint8_t>(s[i]);
    int extra;
    char32_t c;
    if (b0 < 0x80) {
        ++i;
        // C0h and C1h are left out because they could only begin an overlong form of an ASCII
        // character.
        return b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2;
        c = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3;
        c = b0 & 0x07;
    } else {
        return std::nullopt;
    }
    // i + extra is the index of the sequence's last byte: E2 82 at the end of a text needs index 2
    // of 2 bytes and fails. Every failure leaves i where it was, so the caller chooses how to go
    // on.
    if (i + static_cast<std::size_t>(extra) >= s.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<uint8_t>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: E2 82 AC goes 2h, 82h, 20ACh.
        c = (c << 6) | (b & 0x3F);
    }
    static constexpr std::array<char32_t, 4> smallest = {0, 0x80, 0x800, 0x10000};
    if (c < smallest[static_cast<std::size_t>(extra)] || c > 0x10FFFF ||
        (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    i += static_cast<std::size_t>(extra) + 1;
    return c;
}

// Codes 80h-9Fh are not in the table, so as code points they give "?".
char to_cp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (std::size_t k = 0; k < cp1252_high.size(); ++k)
        if (cp1252_high[k] != 0 && cp1252_high[k] == c) return static_cast<char>(0x80 + k);
    return '?';
}

} // namespace

bool is_utf8_beyond_ascii(std::string_view text) {
    bool beyond = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<char32_t> c = next_utf8(text, i);
        // A single bad byte anywhere makes the whole text count as not UTF-8.
        if (!c) return false;
        beyond = beyond || *c >= 0x80;
    }
    return beyond;
}

std::string utf8_to_cp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::optional<char32_t> c = next_utf8(text, i);
        if (!c) { // not UTF-8 here: the byte as it is
            out.push_back(text[i++]);
            continue;
        }
        if (*c == 0xFEFF) continue; // byte order mark
        out.push_back(to_cp1252(*c));
    }
    return out;
}

std::string typing_text(std::string_view raw) {
    return is_utf8_beyond_ascii(raw) ? utf8_to_cp1252(raw) : std::string(raw);
}

bool load_typing_file(KeySimulation& sim, const std::filesystem::path& path) {
    std::string raw;
    {
        File f = open_file(path, "rb");
        if (!f) return load_text_file(sim, path); // releases the old text too
        std::array<char, 4096> chunk{};
        for (;;) {
            const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), f.get());
            // The limit counts raw bytes, before conversion shortens them.
            if (raw.size() + got > sim_text_limit) return load_text_file(sim, path);
            raw.append(chunk.data(), got);
            // A file of exactly 4096 bytes takes a second read, which gets 0 and ends the loop.
            if (got < chunk.size()) break;
        }
    }
    if (!is_utf8_beyond_ascii(raw)) return load_text_file(sim, path);
    const std::string text = utf8_to_cp1252(raw);
    if (text.empty()) { // only a byte order mark: as an empty file, one RETURN
        sim.sim_text = {13, 10, 0};
        sim.sim_position = 0;
        return true;
    }
    return load_text_buffer(sim, text);
}

bool load_typing_utf8(KeySimulation& sim, std::string_view utf8) {
    // No test comes first: bytes that are not UTF-8 pass through unchanged, one by one.
    return load_text_buffer(sim, utf8_to_cp1252(utf8));
}
