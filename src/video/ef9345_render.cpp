// EF9345 row renderer: the three display modes, double size, quadrichrome
// characters, cursor, flash and margins, one text row per row slot.
#include "video/ef9345.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t vram_mask = 0x3FFF;
constexpr int cell_dots = 8;
constexpr int cell_lines = 10;
constexpr int cell80_dots = 6;

using Cell40 = std::array<uint8_t, 80>;
using Cell80 = std::array<uint8_t, 60>;

uint8_t folded_row(uint8_t y) { return (y & 0x18) == 0 ? static_cast<uint8_t>(y & 0xE1) : y; }

// Row s of the glyph of code (0-127) in a set of the 128-glyph layout.
constexpr uint32_t glyph_offset(unsigned code, unsigned s) {
    return 64u * (code >> 2) + (code & 3u) + 4u * s;
}

// The rows of one glyph: row s is at[(first + 4 s) & mask].
struct GlyphRows {
    const uint8_t* at;
    uint32_t mask;
    uint32_t first;
    uint8_t row(unsigned s) const { return at[(first + 4u * s) & mask]; }
};

static_assert((ef_char_rom_size & (ef_char_rom_size - 1)) == 0 &&
              (ef_accent_sets_size & (ef_accent_sets_size - 1)) == 0);

// The glyph of code (0-127) in a set of the 128-glyph layout.
GlyphRows glyph_rows(const Ef9345State& ef, int set, unsigned code) {
    const CharSetOrigin origin = ef.char_set_table[static_cast<std::size_t>(set) & 15];
    const uint32_t first = origin.offset + glyph_offset(code & 0x7F, 0);
    switch (origin.source) {
    case GlyphSource::rom: return {ef.char_rom.data(), ef_char_rom_size - 1, first};
    case GlyphSource::accents: return {ef.accent_sets.data(), ef_accent_sets_size - 1, first};
    case GlyphSource::vram: return {ef.vram.data(), vram_mask, first};
    }
    static constexpr uint8_t blank[1] = {0};
    return {blank, 0, 0};
}

// Physical row shown by text row r.
unsigned physical_row(const Ef9345State& ef, int r) {
    if (r == 0) return (ef.TGS >> 5) & 1u;
    unsigned y = static_cast<unsigned>(r) + (ef.ROR & 0x1Fu) - 1u;
    if (y > 31) y -= 24;
    return y;
}

uint8_t page_byte(const Ef9345State& ef, uint32_t offset, int k) {
    return ef.vram[(ef.page_base + offset + 0x800u * static_cast<uint32_t>(k)) & vram_mask];
}

// For each glyph row byte, eight bytes in memory order, 0xFF where bit x
// (dot x from the left) is set and 0 elsewhere.
constexpr std::array<uint64_t, 256> make_dot_masks() {
    std::array<uint64_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        uint64_t m = 0;
        for (unsigned x = 0; x < 8; ++x) {
            if (!((v >> x) & 1u)) continue;
            const unsigned at = std::endian::native == std::endian::little ? x : 7 - x;
            m |= 0xFFull << (8 * at);
        }
        t[v] = m;
    }
    return t;
}
constexpr std::array<uint64_t, 256> dot_masks = make_dot_masks();

// The shadow of fb under the palette in use, started afresh when either changed.
EfCellShadow& shadow_for(Ef9345State& ef, const FrameBuffer& fb) {
    EfCellShadow& sh = ef.cell_shadow;
    if (sh.target != &fb || !std::equal(sh.palette.begin(), sh.palette.end(), ef.palette.begin())) {
        sh.target = &fb;
        std::copy_n(ef.palette.begin(), sh.palette.size(), sh.palette.begin());
        sh.known40.fill(false);
        sh.known80.fill(false);
    }
    return sh;
}

// Puts cells into one frame buffer under the palette in use, which stay the
// same while it lives (one row, one cell).
class CellWriter {
  public:
    CellWriter(Ef9345State& ef, FrameBuffer& fb)
        : fb_(fb), sh_(fb.valid() ? &shadow_for(ef, fb) : nullptr) {
        // Each palette colour twice over, as the two pixels of one 64-bit store.
        for (std::size_t c = 0; c < doubled_.size(); ++c)
            doubled_[c] = ef.palette[c] | (static_cast<uint64_t>(ef.palette[c]) << 32);
    }

    void put40(std::span<const uint8_t, 80> dots, int column, int row) {
        if (!sh_ || column < 0 || column > 41 || row < 0 || row > 26) return;
        EfCellShadow& sh = *sh_;
        const auto index = static_cast<std::size_t>(42 * row + column);
        auto& shown = sh.dots40[index];
        if (sh.known40[index] && std::equal(dots.begin(), dots.end(), shown.begin())) return;
        std::copy(dots.begin(), dots.end(), shown.begin());
        sh.known40[index] = true;
        const auto index80 = static_cast<std::size_t>(84 * row + 2 * column);
        sh.known80[index80] = false;
        sh.known80[index80 + 1] = false;
        // Two pixels per store: a dot is three pixels, two dots are three stores.
        for (int line = 0; line < cell_lines; ++line) {
            uint32_t* p = fb_.pixels.data() +
                          static_cast<std::size_t>(10 * row + line) * FrameBuffer::width +
                          static_cast<std::size_t>(24 * column);
            const uint8_t* d = dots.data() + line * cell_dots;
            for (int dot = 0; dot < cell_dots; dot += 2, p += 6) {
                const uint64_t a = doubled_[d[dot] & 7];
                const uint64_t b = doubled_[d[dot + 1] & 7];
                // The dot of a, then the dot of b, in memory order.
                const uint64_t middle = std::endian::native == std::endian::little
                                            ? (a & 0xFFFFFFFFu) | (b << 32)
                                            : (a << 32) | (b & 0xFFFFFFFFu);
                std::memcpy(p, &a, 8);
                std::memcpy(p + 2, &middle, 8);
                std::memcpy(p + 4, &b, 8);
            }
        }
    }

    void put80(std::span<const uint8_t, 60> dots, int cell, int row) {
        if (!sh_ || cell < 0 || cell > 83 || row < 0 || row > 26) return;
        EfCellShadow& sh = *sh_;
        const auto index = static_cast<std::size_t>(84 * row + cell);
        auto& shown = sh.dots80[index];
        if (sh.known80[index] && std::equal(dots.begin(), dots.end(), shown.begin())) return;
        std::copy(dots.begin(), dots.end(), shown.begin());
        sh.known80[index] = true;
        sh.known40[static_cast<std::size_t>(42 * row + cell / 2)] = false;
        for (int line = 0; line < cell_lines; ++line) {
            uint32_t* p = fb_.pixels.data() +
                          static_cast<std::size_t>(10 * row + line) * FrameBuffer::width +
                          static_cast<std::size_t>(12 * cell);
            const uint8_t* d = dots.data() + line * cell80_dots;
            for (int dot = 0; dot < cell80_dots; ++dot)
                std::memcpy(p + 2 * dot, &doubled_[d[dot] & 7], 8);
        }
    }

  private:
    FrameBuffer& fb_;
    EfCellShadow* sh_; // null for a frame buffer that is not valid
    std::array<uint64_t, 8> doubled_{};
};

// What a 40-column character asks for, before the drawing steps.
struct CharLook {
    int set = 0;
    unsigned code = 0;
    uint8_t fg = 0;
    uint8_t bg = 0;
    bool flash = false;
    bool conceal = false;
    bool negative = false;
    bool underline = false;
    int size_request = 0; // 1 double height and width, 3 height, 5 width
};

int size_request(bool height, bool width) {
    if (height && width) return 1;
    if (height) return 3;
    return width ? 5 : 0;
}

CharLook decode_long(uint8_t c, uint8_t b, uint8_t a) {
    CharLook look;
    look.set = b >> 4;
    look.code = c & 0x7Fu;
    look.size_request = size_request((b & 0x02) != 0, (b & 0x08) != 0);
    look.conceal = (b & 0x04) != 0;
    look.underline = look.set == 1 || look.set == 5 || look.set == 7 || look.set == 9;
    look.fg = (a >> 4) & 7;
    look.bg = a & 7;
    look.flash = (a & 0x08) != 0;
    look.negative = (a & 0x80) != 0;
    return look;
}

CharLook decode_short(Ef9345State& ef, uint8_t p, uint8_t k) {
    CharLook look;
    look.set = 8 * (k >> 7) + 2 * (p >> 7);
    look.code = k & 0x7Fu;
    if ((k & 0xE0) == 0x80) { // delimiter
        look.set = 0;
        look.code = 0x7F;
        ef.serial_conceal = (k & 0x01) != 0;
        ef.serial_underline = (k & 0x04) != 0;
    }
    look.fg = p & 7;
    look.flash = (p & 0x08) != 0;
    if (p & 0x80) {
        look.bg = (p >> 4) & 7;
        ef.latched_background = look.bg;
    } else {
        look.bg = ef.latched_background;
        look.size_request = size_request((p & 0x10) != 0, (p & 0x20) != 0);
        look.negative = (p & 0x40) != 0;
    }
    look.conceal = ef.serial_conceal;
    look.underline = ef.serial_underline;
    return look;
}

// Double-size state of column c from its left neighbour (already set in this
// row), its own state from the row before, and what the character asks for.
int double_size_state(const Ef9345State& ef, int c, int request) {
    if (c > 0) {
        const int left = ef.double_size[static_cast<std::size_t>(c - 1)];
        if (left == 1) return 2;
        if (left == 5) return 10;
    }
    switch (ef.double_size[static_cast<std::size_t>(c)]) {
    case 1: return 4;
    case 2: return 8;
    case 3: return 12;
    default: return request;
    }
}

void magnify(Cell40& dots, int state) {
    const bool left = state == 1 || state == 4 || state == 5;
    const bool right = state == 2 || state == 8 || state == 10;
    const bool top = state == 1 || state == 2 || state == 3;
    const bool bottom = state == 4 || state == 8 || state == 12;
    if (left || right) {
        for (int y = 0; y < cell_lines; ++y) {
            uint8_t* row = dots.data() + y * cell_dots;
            std::array<uint8_t, cell_dots> old{};
            for (int x = 0; x < cell_dots; ++x) old[x] = row[x];
            // Dot 0 (left) and dot 7 (right) keep their values.
            if (left) {
                for (int x = 1; x < cell_dots; ++x) row[x] = old[x / 2];
            } else {
                for (int x = 0; x < cell_dots - 1; ++x) row[x] = old[4 + x / 2];
            }
        }
    }
    if (top || bottom) {
        const Cell40 old = dots;
        for (int y = 0; y < cell_lines; ++y) {
            int from = y;
            if (top && y >= 1) from = y / 2;
            if (bottom && y <= 8) from = 5 + y / 2;
            for (int x = 0; x < cell_dots; ++x) dots[y * cell_dots + x] = old[from * cell_dots + x];
        }
    }
}

void draw_quadrichrome(const Ef9345State& ef, uint8_t c, uint8_t b, uint8_t a, Cell40& dots) {
    std::array<uint8_t, 4> colours{7, 7, 7, 7};
    std::size_t found = 0;
    for (uint8_t bit = 0; bit < 8 && found < colours.size(); ++bit) {
        if (a & (1u << bit)) colours[found++] = bit;
    }
    const uint32_t block = 4u * ((b >> 5) & 1u) + 2u * ((b >> 3) & 1u) + ((b >> 4) & 1u);
    for (unsigned y = 0; y < cell_lines; ++y) {
        unsigned gy = y;
        if (b & 0x02) gy = (b & 0x04) ? 5 + y / 2 : y / 2;
        const uint8_t row = ef.vram[(2048u * block + glyph_offset(c & 0x7Fu, gy)) & vram_mask];
        for (unsigned q = 0; q < 4; ++q) {
            const uint8_t colour = colours[(row >> (2 * q)) & 3u];
            dots[y * cell_dots + 2 * q] = colour;
            dots[y * cell_dots + 2 * q + 1] = colour;
        }
    }
}

void draw_char40(const Ef9345State& ef, CharLook look, bool under_cursor, int state, Cell40& dots) {
    if (ef.plain_colours) {
        look.fg = 7;
        look.bg = 0;
    }
    if (look.flash && (ef.PAT & 0x40) && ef.flash_phase == 1) look.fg = look.bg;
    if (look.conceal && (ef.PAT & 0x08)) look.fg = look.bg;
    if (look.negative) std::swap(look.fg, look.bg);
    if (under_cursor) {
        const int mode = (ef.MAT >> 4) & 7;
        const bool complement = mode == 4 || (mode == 6 && ef.flash_phase == 1);
        const bool invert_underline = mode == 5 || (mode == 7 && ef.flash_phase == 1);
        if (complement) {
            look.fg ^= 7;
            look.bg ^= 7;
        }
        if (invert_underline) look.underline = !look.underline;
    }
    const uint64_t fg = look.fg * 0x0101010101010101ull;
    const uint64_t bg = look.bg * 0x0101010101010101ull;
    const GlyphRows glyph = glyph_rows(ef, look.set, look.code);
    for (unsigned y = 0; y < cell_lines; ++y) {
        const uint64_t mask = dot_masks[glyph.row(y)];
        const uint64_t line = (fg & mask) | (bg & ~mask);
        std::memcpy(dots.data() + y * cell_dots, &line, cell_dots);
    }
    if (look.underline) {
        for (int x = 0; x < cell_dots; ++x) dots[9 * cell_dots + x] = look.fg;
    }
    magnify(dots, state);
}

void render_text_row40(Ef9345State& ef, FrameBuffer& fb, int r) {
    const unsigned y = physical_row(ef, r);
    const bool long_code = ef.renderer == Renderer::long40;
    const uint32_t cursor_offset = 64u * folded_row(ef.R[6]) + (ef.R[7] & 0x3Fu);
    CellWriter out(ef, fb);
    Cell40 dots{};
    for (int c = 0; c < 40; ++c) {
        int column = c;
        if (c > 0) {
            const int left = ef.double_size[static_cast<std::size_t>(c - 1)];
            if (left == 1 || left == 4 || left == 5) column = c - 1;
        }
        const uint32_t offset = 64u * y + static_cast<uint32_t>(column);
        const uint8_t b1 = page_byte(ef, offset, 0);
        const uint8_t b2 = page_byte(ef, offset, 1);
        const uint8_t b3 = page_byte(ef, offset, 2);
        CharLook look;
        if (long_code) {
            if ((b2 & 0xC0) == 0xC0) {
                ef.double_size[static_cast<std::size_t>(c)] = 0;
                draw_quadrichrome(ef, b1, b2, b3, dots);
                out.put40(dots, c + 1, r + 1);
                continue;
            }
            look = decode_long(b1, b2, b3);
        } else {
            if (c == 0) {
                ef.latched_background = 0;
                ef.serial_conceal = false;
                ef.serial_underline = false;
            }
            look = decode_short(ef, b1, b2);
        }
        const int state = double_size_state(ef, c, look.size_request);
        ef.double_size[static_cast<std::size_t>(c)] = state;
        draw_char40(ef, look, offset == cursor_offset, state, dots);
        out.put40(dots, c + 1, r + 1);
    }
}

void draw_char80(const Ef9345State& ef, uint8_t k, unsigned attr, Cell80& dots) {
    uint8_t fg = (attr & 1) ? (ef.DOR >> 4) & 7 : ef.DOR & 7;
    uint8_t bg = ef.MAT & 7;
    if (k & 0x80) {
        // Mosaic: five block rows of two blocks (3 dots x 2 rows each).
        const unsigned bits = (k & 0x7Fu) | (((attr >> 1) & 7u) << 7);
        for (unsigned y = 0; y < cell_lines; ++y) {
            const unsigned pair = bits >> (2 * (y / 2));
            for (unsigned x = 0; x < cell80_dots; ++x) {
                dots[y * cell80_dots + x] = (pair >> (x / 3)) & 1u ? fg : bg;
            }
        }
        return;
    }
    if ((attr & 4) && (ef.PAT & 0x40) && ef.flash_phase == 1) fg = bg;
    if (attr & 8) std::swap(fg, bg);
    const uint64_t fg8 = fg * 0x0101010101010101ull;
    const uint64_t bg8 = bg * 0x0101010101010101ull;
    for (unsigned y = 0; y < cell_lines; ++y) {
        const uint64_t mask = dot_masks[ef.char_rom[glyph_offset(k, y)]];
        const uint64_t line = (fg8 & mask) | (bg8 & ~mask);
        std::memcpy(dots.data() + y * cell80_dots, &line, cell80_dots); // dots 0-5
    }
    if (attr & 2) {
        for (int x = 0; x < cell80_dots; ++x) dots[9 * cell80_dots + x] = fg;
    }
}

void render_text_row80(Ef9345State& ef, FrameBuffer& fb, int r) {
    const unsigned y = physical_row(ef, r);
    CellWriter out(ef, fb);
    Cell80 dots{};
    for (int c = 0; c < 40; ++c) {
        const uint32_t offset = 64u * y + static_cast<uint32_t>(c);
        const uint8_t attrs = page_byte(ef, offset, 2);
        draw_char80(ef, page_byte(ef, offset, 0), attrs >> 4, dots);
        out.put80(dots, 2 * c + 2, r + 1);
        draw_char80(ef, page_byte(ef, offset, 1), attrs & 0x0Fu, dots);
        out.put80(dots, 2 * c + 3, r + 1);
    }
}

void render_text_row(Ef9345State& ef, FrameBuffer& fb, int r) {
    if (ef.renderer == Renderer::col80) {
        render_text_row80(ef, fb, r);
    } else {
        render_text_row40(ef, fb, r);
    }
}

void margin_cell(Ef9345State& ef, FrameBuffer& fb, int column, int row) {
    CellWriter(ef, fb).put40(ef.margin_line, column, row);
}

void margin_row(Ef9345State& ef, FrameBuffer& fb, int row) {
    CellWriter out(ef, fb);
    for (int c = 0; c < 42; ++c) out.put40(ef.margin_line, c, row);
}

// The inputs of text row slot s (see EfSlotCache). False when the row shows
// glyphs from video memory, which the key does not cover: such a row always
// draws.
bool slot_key(const Ef9345State& ef, const FrameBuffer& fb, int s,
              std::array<uint8_t, ef_slot_key_size>& key) {
    std::size_t n = 0;
    const FrameBuffer* target = &fb;
    std::memcpy(key.data() + n, &target, sizeof target);
    n += sizeof target;
    const uint32_t page = ef.page_base;
    for (uint8_t v : {ef.TGS, ef.MAT, ef.PAT, ef.DOR, ef.ROR, ef.R[6], ef.R[7],
                      static_cast<uint8_t>(ef.flash_phase), static_cast<uint8_t>(ef.plain_colours),
                      ef.latched_background, static_cast<uint8_t>(ef.serial_conceal),
                      static_cast<uint8_t>(ef.serial_underline), static_cast<uint8_t>(ef.renderer),
                      static_cast<uint8_t>(page >> 8), static_cast<uint8_t>(page >> 16),
                      static_cast<uint8_t>(ef.dot_width)})
        key[n++] = v;
    static_assert(sizeof ef.palette == 4 * 16);
    std::memcpy(key.data() + n, ef.palette.data(), sizeof ef.palette);
    n += sizeof ef.palette;
    for (int state : ef.double_size) key[n++] = static_cast<uint8_t>(state);
    // The three bytes of the row's 40 cells, plane by plane.
    const uint32_t first = ef.page_base + 64u * physical_row(ef, s);
    uint8_t* planes = key.data() + n;
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t at = (first + 0x800u * k) & vram_mask;
        uint8_t* plane = planes + 40 * k;
        if (at + 40 <= ef_vram_size)
            std::memcpy(plane, ef.vram.data() + at, 40);
        else
            for (uint32_t c = 0; c < 40; ++c) plane[c] = ef.vram[(at + c) & vram_mask];
    }
    // Which sets draw from video memory.
    unsigned vram_sets = 0;
    for (unsigned set = 0; set < 16; ++set)
        if (ef.char_set_table[set].source == GlyphSource::vram) vram_sets |= 1u << set;
    const uint8_t* b1 = planes;
    const uint8_t* b2 = planes + 40;
    bool glyphs_in_vram = false;
    if (ef.renderer == Renderer::long40) {
        // By the high half of b2: its set, or (12-15) a quadrichrome character.
        unsigned seen = 0;
        for (int c = 0; c < 40; ++c) seen |= 1u << (b2[c] >> 4);
        glyphs_in_vram = (seen & (vram_sets | 0xF000u)) != 0;
    } else if (ef.renderer == Renderer::short40) {
        // By b2's top three bits and b1's top bit; 4 in the first is a delimiter.
        unsigned seen = 0;
        for (int c = 0; c < 40; ++c) seen |= 1u << ((b2[c] >> 5) | ((b1[c] >> 7) << 3));
        unsigned from_vram = 0;
        for (unsigned v = 0; v < 16; ++v) {
            const unsigned top = v & 7;
            const unsigned set = 8 * (top >> 2) + 2 * (v >> 3);
            if (top != 4 && ((vram_sets >> set) & 1u)) from_vram |= 1u << v;
        }
        glyphs_in_vram = (seen & from_vram) != 0;
    }
    return !glyphs_in_vram;
}

// Draws text row s unless the frame buffer already holds it as its inputs
// now ask; either way the row's carried state comes out as drawing leaves it.
void render_text_row_cached(Ef9345State& ef, FrameBuffer& fb, int s) {
    EfSlotCache& cache = ef.slot_cache[static_cast<std::size_t>(s)];
    std::array<uint8_t, ef_slot_key_size> key;
    if (slot_key(ef, fb, s, key)) {
        if (cache.valid && cache.key == key) {
            ef.double_size = cache.double_size_out;
            ef.latched_background = cache.latched_background_out;
            ef.serial_conceal = cache.serial_conceal_out;
            ef.serial_underline = cache.serial_underline_out;
            return;
        }
        render_text_row(ef, fb, s);
        cache.valid = true;
        cache.key = key;
        cache.double_size_out = ef.double_size;
        cache.latched_background_out = ef.latched_background;
        cache.serial_conceal_out = ef.serial_conceal;
        cache.serial_underline_out = ef.serial_underline;
    } else {
        cache.valid = false;
        render_text_row(ef, fb, s);
    }
}

} // namespace

void ef_invalidate_slots(Ef9345State& ef) {
    for (EfSlotCache& cache : ef.slot_cache) cache.valid = false;
    ef.cell_shadow.target = nullptr;
}

void put_cell40(Ef9345State& ef, FrameBuffer& fb, std::span<const uint8_t, 80> dots, int column,
                int row) {
    if (column < 0 || column > 41 || row < 0 || row > 26) return;
    CellWriter(ef, fb).put40(dots, column, row);
}

void put_cell80(Ef9345State& ef, FrameBuffer& fb, std::span<const uint8_t, 60> dots, int cell,
                int row) {
    if (cell < 0 || cell > 83 || row < 0 || row > 26) return;
    CellWriter(ef, fb).put80(dots, cell, row);
}

void render_row_slot(Ef9345State& ef, FrameBuffer& fb, int slot, int& video_busy) {
    if (slot < 0 || slot >= ef_row_slots) return;
    fb.dot_width = ef.dot_width;
    // The display period covers the text rows; it ends at slot 25 and stays
    // low through the rest of the frame.
    if (slot <= 24) {
        ef.display_period = true;
    } else {
        if (slot == 25) ef.display_period = false;
        return;
    }
    video_busy = ef_row_busy_cycles;
    margin_cell(ef, fb, 0, slot + 1);
    margin_cell(ef, fb, 41, slot + 1);
    if (slot == 0) {
        margin_row(ef, fb, 0);
        if (ef.PAT & 0x01) {
            render_text_row_cached(ef, fb, 0);
        } else {
            ef.slot_cache[0].valid = false;
            margin_row(ef, fb, 1);
        }
        return;
    }
    const uint8_t shown = slot <= 11 ? 0x02 : 0x04;
    if (ef.PAT & shown) {
        render_text_row_cached(ef, fb, slot);
    } else {
        ef.slot_cache[static_cast<std::size_t>(slot)].valid = false;
        margin_row(ef, fb, slot + 1);
    }
    if (slot == 24) margin_row(ef, fb, 26);
}
