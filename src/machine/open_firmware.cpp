#include "machine/open_firmware.h"

#include <algorithm>

namespace {

// Decodes the code point at `pos` and moves past it; a malformed sequence
// gives U+FFFD and moves one byte.
char32_t next_code_point(std::string_view s, std::size_t& pos) {
    // Through uint8_t because char may be signed, which would upset the comparisons and shifts
    // below. The caller must pass pos < s.size(); every path advances pos, so loops over a string
    // end.
    const auto byte = [&s](std::size_t i) { return static_cast<uint8_t>(s[i]); };
    const uint8_t b0 = byte(pos);
    int extra = 0;
    char32_t cp = 0;
    if (b0 < 0x80) {
        ++pos;
        return b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        ++pos;
        return 0xFFFD;
    }
    // The last continuation byte would be at pos + extra, so a sequence cut off by the end of the
    // string is refused before it is read.
    if (pos + static_cast<std::size_t>(extra) >= s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i <= extra; ++i) {
        const uint8_t b = byte(pos + static_cast<std::size_t>(i));
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: C3 A9 starts with 3, then (3 << 6) | 0x29 gives
        // 0xE9.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Smallest value that needs each number of extra bytes; anything lower is an overlong form,
    // such as C0 80 for 0. Surrogates and values above 0x10FFFF are refused too.
    constexpr char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += 1 + static_cast<std::size_t>(extra);
    return cp;
}

// Latin-1 0xC0-0xFF without their marks.
constexpr std::string_view latin1_folded = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTs"
                                           "aaaaaaaceeeeiiiidnooooo/ouuuuyty";

// The byte the open ROM shows for a code point.
char open_rom_char(char32_t cp) {
    if (cp >= 0x20 && cp <= 0x7E) return static_cast<char>(cp);
    // Control codes become spaces, so a newline inside a line cannot start another screen row.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0xA0)) return ' ';
    if (cp >= 0xC0 && cp <= 0xFF) {
        const char latin1 = static_cast<char>(static_cast<uint8_t>(cp));
        // Accented letters listed in open_rom_accented keep their Latin-1 byte; the others fall
        // back to the table, indexed from 0xC0.
        if (open_rom_accented.find(latin1) != std::string_view::npos) return latin1;
        return latin1_folded[cp - 0xC0];
    }
    switch (cp) {
    case 0xAB:
    case 0xBB:
    case 0x201C:
    case 0x201D: return '"';
    case 0x2018:
    case 0x2019: return '\'';
    case 0x2013:
    case 0x2014: return '-';
    default: return '?';
    }
}

// Fills from the right, lowest nibble first, and keeps leading zeros: 0x1A2B gives "00001a2b".
std::string hex32(uint32_t v) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = digits[v & 0xF];
        v >>= 4;
    }
    return out;
}

// Label of an image on the missing-firmware screen.
std::string_view screen_label(FirmwareKind kind) {
    switch (kind) {
    case FirmwareKind::Basic10: return "BASIC 1.0";
    case FirmwareKind::Basic11: return "BASIC 1.1";
    case FirmwareKind::Charset: return "Caractères EF9345 / EF9345 charset";
    case FirmwareKind::SdExt: return "Extension SD / SD extension";
    }
    return "?";
}

// The path as shown: "~" for the home folder, '/' separators.
std::string folder_text(std::string_view folder, std::string_view home) {
    const std::string text(folder);
    if (!home.empty()) {
        std::string h(home);
        while (h.size() > 1 && h.back() == '/') h.pop_back();
        if (text == h) return "~";
        // The character after the prefix must be '/', so with home "/home/ann" the folder
        // "/home/ann/roms" becomes "~/roms" but "/home/anna" stays whole. A home of "/" is
        // excluded, as it would match every absolute path.
        if (h != "/" && text.size() > h.size() && text.compare(0, h.size(), h) == 0 &&
            text[h.size()] == '/') {
            return "~" + text.substr(h.size());
        }
    }
    return text;
}

// Mosaic row byte: left half `l`, right half `r` lit.
uint8_t mosaic_row(bool l, bool r, bool separated) {
    // The low nibble is the left half. Separated mosaics leave bits 3 and 7 dark, one column per
    // half.
    const uint8_t left = separated ? 0x07 : 0x0F;
    const uint8_t right = separated ? 0x70 : 0xF0;
    return static_cast<uint8_t>((l ? left : 0) | (r ? right : 0));
}

} // namespace

std::size_t utf8_length(std::string_view utf8) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        next_code_point(utf8, pos);
        ++n;
    }
    return n;
}

// Keeps the end of the path, the part that tells folders apart, in at most width code points. For
// "/home/ann/firmware/roms" and width 12, the last 9 are "ware/roms"; cutting at the slash gives
// ".../roms".
std::string shorten_path_text(std::string_view utf8, std::size_t width) {
    const std::size_t length = utf8_length(utf8);
    if (length <= width) return std::string(utf8);
    if (width <= 3) return std::string(width, '.');
    // Byte offset of the last width - 3 code points.
    std::size_t skip = length - (width - 3);
    std::size_t pos = 0;
    while (skip > 0 && pos < utf8.size()) {
        next_code_point(utf8, pos);
        --skip;
    }
    std::string_view tail = utf8.substr(pos);
    const std::size_t slash = tail.find('/');
    // Starts the tail at a whole folder name, unless it already does or the only slash found is
    // the final character, which would leave no name.
    if (slash != std::string_view::npos && slash > 0 && slash + 1 < tail.size()) {
        tail = tail.substr(slash);
    }
    return "..." + std::string(tail);
}

// Lines past open_rom_max_lines and characters past open_rom_columns are dropped; newlines
// separate lines, with none after the last.
std::string open_rom_text(std::span<const std::string> lines) {
    std::string text;
    const std::size_t count = std::min(lines.size(), open_rom_max_lines);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += '\n';
        const std::string& line = lines[i];
        std::size_t columns = 0;
        for (std::size_t pos = 0; pos < line.size() && columns < open_rom_columns; ++columns) {
            text += open_rom_char(next_code_point(line, pos));
        }
    }
    return text;
}

std::vector<uint8_t> open_basic_rom(std::span<const std::string> lines) {
    const std::span<const uint8_t> image = open_rom_binary();
    std::vector<uint8_t> rom(image.begin(), image.end());
    // Pads a short image with open_rom_fill and cuts a longer one to open_rom_size. The text area
    // must lie within that size, since the fill and copy below do not check it.
    rom.resize(open_rom_size, open_rom_fill);
    const std::string text = open_rom_text(lines);
    auto area = rom.begin() + static_cast<std::ptrdiff_t>(open_rom_text_offset);
    std::fill(area, area + static_cast<std::ptrdiff_t>(open_rom_text_size), uint8_t{0});
    // The text never reaches the last byte of the area, which stays NUL.
    const std::size_t n = std::min(text.size(), open_rom_text_size - 1);
    std::copy_n(text.begin(), n, area);
    return rom;
}

std::array<uint8_t, 8192> open_charset() {
    std::array<uint8_t, 8192> rom{};
    const std::span<const uint8_t> glyphs = open_charset_glyphs();
    for (std::size_t c = 0; c < 128; ++c) {
        for (std::size_t s = 0; s < 10; ++s) {
            // Four characters share a 64-byte group, their rows interleaved: c = 65, s = 3 gives
            // 64 * 16 + 1 + 12 = 1037. Bytes for rows past the tenth stay 0.
            const std::size_t at = 64 * (c >> 2) + (c & 3) + 4 * s;
            const std::size_t g = 10 * c + s;
            const uint8_t row = g < glyphs.size() ? glyphs[g] : 0;
            rom[at] = row;        // block 0: alphanumerics
            rom[2048 + at] = row; // block 1: the same set
            // Blocks 2 and 3: mosaics of 2 x 3 blocks, bands of rows 0-2, 3-6, 7-9.
            const std::size_t band = s < 3 ? 0 : (s < 7 ? 1 : 2);
            // Bits 0 to 5 of c light the blocks left then right, top to bottom: c = 6 lights top
            // right and middle left. Bit 6 is ignored, so c and c + 64 look alike.
            const bool l = (c >> (2 * band)) & 1;
            const bool r = (c >> (2 * band + 1)) & 1;
            // The last row of each band, blanked only in the separated set.
            const bool gap = s == 2 || s == 6 || s == 9;
            rom[4096 + at] = mosaic_row(l, r, false);
            rom[6144 + at] = gap ? 0 : mosaic_row(l, r, true);
        }
    }
    return rom;
}

std::vector<std::string> missing_firmware_lines(std::span<const FirmwareKind> missing,
                                                std::span<const std::string> folders,
                                                std::string_view home) {
    const std::span<const FirmwareKind> kinds =
        missing.first(std::min(missing.size(), all_firmware_kinds.size()));
    const bool several = kinds.size() > 1;
    std::vector<std::string> lines;
    lines.emplace_back("TAVRIL");
    lines.emplace_back("");
    lines.emplace_back(several ? "Images absentes / Missing images:"
                               : "Image absente / Missing image:");
    for (FirmwareKind kind : kinds) {
        lines.push_back(" " + std::string(screen_label(kind)));
        std::string size = "  " + std::to_string(firmware_size(kind)) + " octets/bytes";
        if (const auto crc = firmware_crc(kind)) {
            size += ", CRC32 " + hex32(*crc);
        } else {
            size += ", " + std::string(firmware_file_name(kind));
        }
        lines.push_back(size);
    }
    lines.emplace_back("");
    lines.emplace_back("Dossiers examinés / Folders searched:");
    const std::size_t closing = 3; // blank line and two advice lines
    // Unsigned, so the lines so far plus closing must stay below open_rom_max_lines; capping kinds
    // above bounds them. Change closing along with the lines added at the end.
    const std::size_t room = open_rom_max_lines - lines.size() - closing;
    if (folders.empty()) {
        lines.emplace_back(" (aucun / none)");
    } else {
        const bool cut = folders.size() > room;
        // When cut, one line is given up for the count: with room for 6 and 9 folders, 5 are
        // listed and then "(+4)".
        const std::size_t shown = cut ? room - 1 : folders.size();
        for (std::size_t i = 0; i < shown; ++i) {
            // The home folder is abbreviated before shortening, so fewer paths lose their start;
            // one column goes to the leading space.
            lines.push_back(" " +
                            shorten_path_text(folder_text(folders[i], home), open_rom_columns - 1));
        }
        if (cut) lines.push_back(" ... (+" + std::to_string(folders.size() - shown) + ")");
    }
    lines.emplace_back("");
    lines.emplace_back(several ? "Copiez-y les images puis relancez."
                               : "Copiez-y l'image puis relancez.");
    lines.emplace_back(several ? "Copy the images there and restart."
                               : "Copy the image there and restart.");
    return lines;
}
