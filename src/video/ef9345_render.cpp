// EF9345 row renderer: the three display modes, double size, quadrichrome
// characters, cursor, flash and margins, one text row per row slot.
#include "video/ef9345_render.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t vram_mask = 0x3FFF;
constexpr int cell_dots = 8;
constexpr int cell_lines = 10;
constexpr int cell80_dots = 6;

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
    // All ten rows; straight from memory when they do not wrap around.
    template <std::size_t N> void rows(std::array<uint8_t, N>& out) const {
        if (first + 4u * (N - 1) <= mask) {
            const uint8_t* p = at + first;
            for (std::size_t s = 0; s < N; ++s) out[s] = p[4 * s];
        } else {
            for (std::size_t s = 0; s < N; ++s) out[s] = row(static_cast<unsigned>(s));
        }
    }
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

// What a cell's dots are made from (the kind in the top byte of EfCellKey::hi).
enum class CellKind : uint8_t {
    unknown = 0,
    given = 1,    // colour numbers from outside, kept in the shadow's dots
    uniform = 2,  // every dot in colour a
    glyph40 = 3,  // ten rows of eight dots, colour a where a bit is set, b elsewhere
    quadri40 = 4, // ten rows of four two-bit dots, a-d the colours they pick
    glyph80 = 5,  // ten rows of six dots (bits 0-5), colour a where set, b elsewhere
};

// Dot x of a row is bit x of its byte.
using CellRows = std::array<uint8_t, cell_lines>;

// Rows 0-7 in lo as they lie in memory, 8-9 in the low 16 bits of hi, then
// a-d and the kind.
EfCellKey make_key(CellKind kind, const CellRows& rows, uint8_t a, uint8_t b = 0, uint8_t c = 0,
                   uint8_t d = 0) {
    EfCellKey key;
    std::memcpy(&key.lo, rows.data(), 8);
    key.hi = rows[8] | static_cast<uint64_t>(rows[9]) << 8 | static_cast<uint64_t>(a) << 16 |
             static_cast<uint64_t>(b) << 24 | static_cast<uint64_t>(c) << 32 |
             static_cast<uint64_t>(d) << 40 | static_cast<uint64_t>(kind) << 56;
    return key;
}

EfCellKey uniform_key(uint8_t colour) {
    return make_key(CellKind::uniform, {}, static_cast<uint8_t>(colour & 7));
}

CellKind key_kind(const EfCellKey& key) { return static_cast<CellKind>(key.hi >> 56); }
uint8_t key_byte(const EfCellKey& key, int n) {
    return static_cast<uint8_t>(key.hi >> (16 + 8 * n));
}
CellRows key_rows(const EfCellKey& key) {
    CellRows rows;
    std::memcpy(rows.data(), &key.lo, 8);
    rows[8] = static_cast<uint8_t>(key.hi);
    rows[9] = static_cast<uint8_t>(key.hi >> 8);
    return rows;
}

// A cell of glyph rows in fg where a bit is set and bg elsewhere, or one
// colour all over when that is what it shows (full is the byte of all dots).
EfCellKey glyph_key(CellKind kind, const CellRows& rows, uint8_t full, uint8_t fg, uint8_t bg) {
    const EfCellKey key = make_key(kind, rows, fg, bg);
    const uint64_t full8 = full * 0x0101010101010101ull;
    const uint64_t last2 = key.hi & 0xFFFF;
    if (key.lo == 0 && last2 == 0) return uniform_key(bg);
    if (key.lo == full8 && last2 == (full8 & 0xFFFF)) return uniform_key(fg);
    return key;
}

// Dots of a row byte spread to twice their width, from its left half (dots
// 0-3) or its right half (dots 4-7).
constexpr std::array<uint8_t, 256> make_widened(unsigned first) {
    std::array<uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned w = 0;
        for (unsigned x = 0; x < 8; ++x) w |= ((v >> (first + x / 2)) & 1u) << x;
        t[v] = static_cast<uint8_t>(w);
    }
    return t;
}
constexpr std::array<uint8_t, 256> widened_left = make_widened(0);
constexpr std::array<uint8_t, 256> widened_right = make_widened(4);

// A double-size state's quarter of the glyph, blown up to the whole cell.
void magnify(CellRows& rows, int state) {
    const bool left = state == 1 || state == 4 || state == 5;
    const bool right = state == 2 || state == 8 || state == 10;
    const bool top = state == 1 || state == 2 || state == 3;
    const bool bottom = state == 4 || state == 8 || state == 12;
    if (left)
        for (uint8_t& v : rows) v = widened_left[v];
    if (right)
        for (uint8_t& v : rows) v = widened_right[v];
    if (top || bottom) {
        const CellRows old = rows;
        const unsigned first = top ? 0 : 5;
        for (unsigned y = 0; y < cell_lines; ++y) rows[y] = old[first + y / 2];
    }
}

// Pixel masks of the dots of a row byte: four dots of 40 columns (three
// pixels each) for each half byte, six dots of 80 columns (two pixels each).
constexpr std::array<std::array<uint32_t, 12>, 16> make_masks40() {
    std::array<std::array<uint32_t, 12>, 16> t{};
    for (unsigned v = 0; v < 16; ++v)
        for (unsigned px = 0; px < 12; ++px) t[v][px] = (v >> (px / 3)) & 1u ? ~0u : 0u;
    return t;
}
constexpr std::array<std::array<uint32_t, 12>, 64> make_masks80() {
    std::array<std::array<uint32_t, 12>, 64> t{};
    for (unsigned v = 0; v < 64; ++v)
        for (unsigned px = 0; px < 12; ++px) t[v][px] = (v >> (px / 2)) & 1u ? ~0u : 0u;
    return t;
}
constexpr std::array<std::array<uint32_t, 12>, 16> masks40 = make_masks40();
constexpr std::array<std::array<uint32_t, 12>, 64> masks80 = make_masks80();

// N bytes of a and b alike, compared a word at a time.
template <std::size_t N> bool same_bytes(const uint8_t* a, const uint8_t* b) {
    uint64_t diff = 0;
    std::size_t i = 0;
    for (; i + 8 <= N; i += 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        diff |= x ^ y;
    }
    for (; i < N; ++i) diff |= static_cast<uint64_t>(a[i] ^ b[i]);
    return diff == 0;
}

// The shadow of r's frame buffer under the palette in use, started afresh
// when it was forgotten or the palette changed.
EfCellShadow& shadow_for(const Ef9345State& ef, Ef9345Renderer& r) {
    EfCellShadow& sh = r.cell_shadow;
    if (!sh.known || !std::equal(sh.palette.begin(), sh.palette.end(), ef.palette.begin())) {
        sh.known = true;
        std::copy_n(ef.palette.begin(), sh.palette.size(), sh.palette.begin());
        sh.key40.fill(EfCellKey{});
        sh.key80.fill(EfCellKey{});
        // What the row slots kept was drawn under the other palette, or forgotten.
        for (EfSlotCache& cache : r.slot_cache) cache.valid = false;
    }
    return sh;
}

// Puts cells into the renderer's frame buffer under the palette in use, which
// stay the same while it lives (one row slot, one cell).
class CellWriter {
  public:
    CellWriter(const Ef9345State& ef, Ef9345Renderer& r)
        : fb_(r.frame), sh_(r.frame.valid() ? &shadow_for(ef, r) : nullptr) {
        std::copy_n(ef.palette.begin(), colours_.size(), colours_.begin());
        // Each palette colour twice over, as the two pixels of one 64-bit store.
        for (std::size_t c = 0; c < doubled_.size(); ++c)
            doubled_[c] = colours_[c] | (static_cast<uint64_t>(colours_[c]) << 32);
    }

    // False for a frame buffer that is not valid, which nothing is written to.
    bool ready() const { return sh_ != nullptr; }

    // The 40-column cell whose dots the key makes.
    void put40(const EfCellKey& key, int column, int row) {
        if (!sh_ || column < 0 || column > 41 || row < 0 || row > 26) return;
        const auto index = static_cast<std::size_t>(42 * row + column);
        if (sh_->key40[index] == key) return;
        shown40(index, key, column, row);
        uint32_t* at = line_start(row, 0, 24 * column);
        if (last_width_ == 24 && last_key_ == key) {
            copy<24>(at);
        } else {
            switch (key_kind(key)) {
            case CellKind::glyph40: glyph40(key, at); break;
            case CellKind::quadri40: quadri40(key, at); break;
            default: fill(doubled_[key_byte(key, 0)], 24, at); break;
            }
        }
        last(key, at, 24);
    }

    // The 40-column cell of these colour numbers.
    void put40(std::span<const uint8_t, 80> dots, int column, int row) {
        if (!sh_ || column < 0 || column > 41 || row < 0 || row > 26) return;
        const auto index = static_cast<std::size_t>(42 * row + column);
        auto& kept = sh_->dots40[index];
        const EfCellKey given = make_key(CellKind::given, {}, 0);
        if (sh_->key40[index] == given && same_bytes<80>(dots.data(), kept.data())) return;
        std::copy(dots.begin(), dots.end(), kept.begin());
        shown40(index, given, column, row);
        write40(dots, column, row);
        last_width_ = 0;
    }

    void put80(const EfCellKey& key, int cell, int row) {
        if (!sh_ || cell < 0 || cell > 83 || row < 0 || row > 26) return;
        const auto index = static_cast<std::size_t>(84 * row + cell);
        if (sh_->key80[index] == key) return;
        shown80(index, key, cell, row);
        uint32_t* at = line_start(row, 0, 12 * cell);
        if (last_width_ == 12 && last_key_ == key)
            copy<12>(at);
        else if (key_kind(key) == CellKind::glyph80)
            glyph80(key, at);
        else
            fill(doubled_[key_byte(key, 0)], 12, at);
        last(key, at, 12);
    }

    void put80(std::span<const uint8_t, 60> dots, int cell, int row) {
        if (!sh_ || cell < 0 || cell > 83 || row < 0 || row > 26) return;
        const auto index = static_cast<std::size_t>(84 * row + cell);
        auto& kept = sh_->dots80[index];
        const EfCellKey given = make_key(CellKind::given, {}, 0);
        if (sh_->key80[index] == given && same_bytes<60>(dots.data(), kept.data())) return;
        std::copy(dots.begin(), dots.end(), kept.begin());
        shown80(index, given, cell, row);
        write80(dots, cell, row);
        last_width_ = 0;
    }

  private:
    void shown40(std::size_t index, const EfCellKey& key, int column, int row) {
        sh_->key40[index] = key;
        const auto index80 = static_cast<std::size_t>(84 * row + 2 * column);
        sh_->key80[index80] = EfCellKey{};
        sh_->key80[index80 + 1] = EfCellKey{};
    }

    void shown80(std::size_t index, const EfCellKey& key, int cell, int row) {
        sh_->key80[index] = key;
        sh_->key40[static_cast<std::size_t>(42 * row + cell / 2)] = EfCellKey{};
    }

    // The cell written last: as nothing was written since, a cell of the same
    // key can copy its pixels.
    void last(const EfCellKey& key, const uint32_t* at, int width) {
        last_key_ = key;
        last_at_ = at;
        last_width_ = width;
    }

    // Twelve pixels a copy: the address sanitizer checks a copy of up to 64
    // bytes on its fast path, a longer one on a slow path that took a third
    // of the fuzzed restores' time.
    template <std::size_t Width> void copy(uint32_t* at) {
        static_assert(Width % 12 == 0);
        for (int line = 0; line < cell_lines; ++line)
            for (std::size_t x = 0; x < Width; x += 12)
                std::memcpy(at + line * FrameBuffer::width + x,
                            last_at_ + line * FrameBuffer::width + x, 12 * sizeof(uint32_t));
    }

    uint32_t* line_start(int row, int line, int x) {
        return fb_.pixels.data() + static_cast<std::size_t>(10 * row + line) * FrameBuffer::width +
               static_cast<std::size_t>(x);
    }

    // Twelve pixels, fg where the mask is set and bg elsewhere.
    static void masked12(uint32_t* p, const std::array<uint32_t, 12>& mask, uint32_t bg,
                         uint32_t fg_xor_bg) {
        // The mask taken apart from the frame buffer, which the compiler
        // cannot tell from it, so that it goes four pixels at a time.
        std::array<uint32_t, 12> m;
        std::memcpy(m.data(), mask.data(), sizeof m);
        for (std::size_t i = 0; i < 12; ++i) p[i] = bg ^ (m[i] & fg_xor_bg);
    }

    void glyph40(const EfCellKey& key, uint32_t* at) {
        const CellRows rows = key_rows(key);
        const uint32_t bg = colours_[key_byte(key, 1)];
        const uint32_t x = colours_[key_byte(key, 0)] ^ bg;
        for (int line = 0; line < cell_lines; ++line, at += FrameBuffer::width) {
            masked12(at, masks40[rows[line] & 15u], bg, x);
            masked12(at + 12, masks40[rows[line] >> 4], bg, x);
        }
    }

    void glyph80(const EfCellKey& key, uint32_t* at) {
        const CellRows rows = key_rows(key);
        const uint32_t bg = colours_[key_byte(key, 1)];
        const uint32_t x = colours_[key_byte(key, 0)] ^ bg;
        for (int line = 0; line < cell_lines; ++line, at += FrameBuffer::width)
            masked12(at, masks80[rows[line] & 63u], bg, x);
    }

    void quadri40(const EfCellKey& key, uint32_t* at) {
        const CellRows rows = key_rows(key);
        for (int line = 0; line < cell_lines; ++line, at += FrameBuffer::width) {
            uint32_t* p = at;
            // Each two-bit dot is two dots wide: six pixels, three stores.
            for (unsigned q = 0; q < 4; ++q, p += 6) {
                const uint64_t two =
                    doubled_[key_byte(key, static_cast<int>((rows[line] >> (2 * q)) & 3u))];
                std::memcpy(p, &two, 8);
                std::memcpy(p + 2, &two, 8);
                std::memcpy(p + 4, &two, 8);
            }
        }
    }

    void fill(uint64_t pixels, int width, uint32_t* at) {
        for (int line = 0; line < cell_lines; ++line, at += FrameBuffer::width)
            for (int k = 0; k < width; k += 2) std::memcpy(at + k, &pixels, 8);
    }

    void write40(std::span<const uint8_t, 80> dots, int column, int row) {
        // Two pixels per store: a dot is three pixels, two dots are three stores.
        for (int line = 0; line < cell_lines; ++line) {
            uint32_t* p = line_start(row, line, 24 * column);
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

    void write80(std::span<const uint8_t, 60> dots, int cell, int row) {
        for (int line = 0; line < cell_lines; ++line) {
            uint32_t* p = line_start(row, line, 12 * cell);
            const uint8_t* d = dots.data() + line * cell80_dots;
            for (int dot = 0; dot < cell80_dots; ++dot)
                std::memcpy(p + 2 * dot, &doubled_[d[dot] & 7], 8);
        }
    }

    FrameBuffer& fb_;
    EfCellShadow* sh_; // null for a frame buffer that is not valid
    std::array<uint32_t, 8> colours_{};
    std::array<uint64_t, 8> doubled_{};
    EfCellKey last_key_;
    const uint32_t* last_at_ = nullptr;
    int last_width_ = 0; // 24 or 12 pixels, 0: none
};

// Where the inputs of a text row lie in its slot key (see slot_key): the
// three planes of its 40 cells, the double-size states carried in from the
// row above, then one byte each.
namespace key_at {
constexpr std::size_t planes = 0;
constexpr std::size_t double_size = 120;
constexpr std::size_t TGS = 160;
constexpr std::size_t MAT = 161;
constexpr std::size_t PAT = 162;
constexpr std::size_t DOR = 163;
constexpr std::size_t ROR = 164;
constexpr std::size_t cursor = 165;
constexpr std::size_t flash_phase = 166;
constexpr std::size_t plain_colours = 167;
constexpr std::size_t latched_background = 168;
constexpr std::size_t serial_conceal = 169;
constexpr std::size_t serial_underline = 170;
constexpr std::size_t display_mode = 171;
constexpr std::size_t page_base = 172; // bits 8-15, then 16-23
constexpr std::size_t dot_width = 174;
constexpr std::size_t vram_sets = 175; // bits 0-7, then 8-15
constexpr std::size_t end = 177;       // zeros up to the key's end
} // namespace key_at

// The column of the cursor when it shows in physical row y (MAT modes 4-7, 40
// columns), else 0xFF.
uint8_t cursor_in_row(const Ef9345State& ef, unsigned y) {
    const unsigned column = ef.R[7] & 0x3Fu;
    if (ef.display_mode == DisplayMode::col80 || (ef.MAT & 0x40) == 0 || folded_row(ef.R[6]) != y ||
        column >= 40)
        return 0xFF;
    return static_cast<uint8_t>(column);
}

// Which of the 16 sets draw their glyphs from video memory.
uint16_t vram_sets(const Ef9345State& ef) {
    unsigned sets = 0;
    for (unsigned set = 0; set < 16; ++set)
        if (ef.char_set_table[set].source == GlyphSource::vram) sets |= 1u << set;
    return static_cast<uint16_t>(sets);
}

// The inputs of text row s (see EfSlotCache), the renderer's plain_colours
// among them, the row's three planes first as the most likely to differ.
void slot_key(const Ef9345State& ef, bool plain_colours, int s,
              std::array<uint64_t, ef_slot_key_words>& key) {
    auto* bytes = reinterpret_cast<uint8_t*>(key.data());
    // The three bytes of the row's 40 cells, plane by plane.
    const unsigned y = physical_row(ef, s);
    const uint32_t first = ef.page_base + 64u * y;
    for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t at = (first + 0x800u * k) & vram_mask;
        uint8_t* plane = bytes + 40 * k;
        if (at + 40 <= ef_vram_size)
            std::memcpy(plane, ef.vram.data() + at, 40);
        else
            for (uint32_t c = 0; c < 40; ++c) plane[c] = ef.vram[(at + c) & vram_mask];
    }
    for (std::size_t c = 0; c < 40; ++c)
        bytes[key_at::double_size + c] = static_cast<uint8_t>(ef.double_size[c]);
    const uint32_t page = ef.page_base;
    const uint16_t sets = vram_sets(ef);
    bytes[key_at::TGS] = ef.TGS;
    bytes[key_at::MAT] = ef.MAT;
    bytes[key_at::PAT] = ef.PAT;
    bytes[key_at::DOR] = ef.DOR;
    bytes[key_at::ROR] = ef.ROR;
    bytes[key_at::cursor] = cursor_in_row(ef, y);
    bytes[key_at::flash_phase] = static_cast<uint8_t>(ef.flash_phase);
    bytes[key_at::plain_colours] = static_cast<uint8_t>(plain_colours);
    bytes[key_at::latched_background] = ef.latched_background;
    bytes[key_at::serial_conceal] = static_cast<uint8_t>(ef.serial_conceal);
    bytes[key_at::serial_underline] = static_cast<uint8_t>(ef.serial_underline);
    bytes[key_at::display_mode] = static_cast<uint8_t>(ef.display_mode);
    bytes[key_at::page_base] = static_cast<uint8_t>(page >> 8);
    bytes[key_at::page_base + 1] = static_cast<uint8_t>(page >> 16);
    bytes[key_at::dot_width] = static_cast<uint8_t>(ef.dot_width);
    bytes[key_at::vram_sets] = static_cast<uint8_t>(sets);
    bytes[key_at::vram_sets + 1] = static_cast<uint8_t>(sets >> 8);
    std::memset(bytes + key_at::end, 0, 8 * ef_slot_key_words - key_at::end);
    static_assert(key_at::end <= 8 * ef_slot_key_words);
}

// Whether the row of this key shows glyphs from video memory, which the key
// does not cover: such a row always draws.
bool glyphs_in_vram(const std::array<uint64_t, ef_slot_key_words>& key) {
    const auto* b1 = reinterpret_cast<const uint8_t*>(key.data());
    const uint8_t* b2 = b1 + 40;
    const unsigned sets = b1[key_at::vram_sets] | b1[key_at::vram_sets + 1] << 8;
    const auto mode = static_cast<DisplayMode>(b1[key_at::display_mode]);
    if (mode == DisplayMode::long40) {
        // By the high half of b2: its set, or (12-15) a quadrichrome character.
        unsigned seen = 0;
        for (int c = 0; c < 40; ++c) seen |= 1u << (b2[c] >> 4);
        return (seen & (sets | 0xF000u)) != 0;
    }
    if (mode == DisplayMode::short40) {
        // By b2's top three bits and b1's top bit; 4 in the first is a delimiter.
        unsigned seen = 0;
        for (int c = 0; c < 40; ++c) seen |= 1u << ((b2[c] >> 5) | ((b1[c] >> 7) << 3));
        unsigned from_vram = 0;
        for (unsigned v = 0; v < 16; ++v) {
            const unsigned top = v & 7;
            const unsigned set = 8 * (top >> 2) + 2 * (v >> 3);
            if (top != 4 && ((sets >> set) & 1u)) from_vram |= 1u << v;
        }
        return (seen & from_vram) != 0;
    }
    return false;
}

bool same_key(const std::array<uint64_t, ef_slot_key_words>& a,
              const std::array<uint64_t, ef_slot_key_words>& b) {
    uint64_t diff = 0;
    for (std::size_t i = 0; i < ef_slot_key_words; ++i) diff |= a[i] ^ b[i];
    return diff == 0;
}

// The state a row takes from the row above and leaves to the row below.
struct RowCarry {
    std::array<int, 40> double_size{};
    uint8_t latched_background = 0;
    bool serial_conceal = false;
    bool serial_underline = false;

    static RowCarry of(const Ef9345State& ef) {
        return {ef.double_size, ef.latched_background, ef.serial_conceal, ef.serial_underline};
    }
    static RowCarry of(const uint8_t* key) {
        RowCarry carry;
        for (std::size_t c = 0; c < 40; ++c) carry.double_size[c] = key[key_at::double_size + c];
        carry.latched_background = key[key_at::latched_background];
        carry.serial_conceal = key[key_at::serial_conceal] != 0;
        carry.serial_underline = key[key_at::serial_underline] != 0;
        return carry;
    }
    // What a kept slot leaves behind it.
    static RowCarry of(const EfSlotCache& cache) {
        return {cache.double_size_out, cache.latched_background_out, cache.serial_conceal_out,
                cache.serial_underline_out};
    }
    void put(Ef9345State& ef) const {
        ef.double_size = double_size;
        ef.latched_background = latched_background;
        ef.serial_conceal = serial_conceal;
        ef.serial_underline = serial_underline;
    }
    void put(EfSlotCache& cache) const {
        cache.double_size_out = double_size;
        cache.latched_background_out = latched_background;
        cache.serial_conceal_out = serial_conceal;
        cache.serial_underline_out = serial_underline;
    }
};

// The insert attribute of a character: only the long code has one (B bit 0);
// the insert modes leave the characters of the short code as they are.
enum class Insert : uint8_t { not_in_code, off, on };

// What the insert signal does to the picture, by PAT bits 5-4.
enum class InsertMode : uint8_t {
    inlay,  // 00: the set dots of inserted characters only, black elsewhere
    boxing, // 01: inserted characters only, black elsewhere
    marking // 10, 11: character or active-area marking, nothing to see
};

InsertMode insert_mode(uint8_t PAT) {
    switch ((PAT >> 4) & 3) {
    case 0: return InsertMode::inlay;
    case 1: return InsertMode::boxing;
    default: return InsertMode::marking;
    }
}

constexpr uint8_t black = 0;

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
    Insert insert = Insert::not_in_code;
};

int size_request(bool height, bool width) {
    if (height && width) return 1;
    if (height) return 3;
    return width ? 5 : 0;
}

int long_size_request(uint8_t b) { return size_request((b & 0x02) != 0, (b & 0x08) != 0); }

CharLook decode_long(uint8_t c, uint8_t b, uint8_t a) {
    CharLook look;
    look.set = b >> 4;
    look.code = c & 0x7Fu;
    look.size_request = long_size_request(b);
    look.conceal = (b & 0x04) != 0;
    look.underline = look.set == 1 || look.set == 5 || look.set == 7 || look.set == 9;
    look.fg = (a >> 4) & 7;
    look.bg = a & 7;
    look.flash = (a & 0x08) != 0;
    look.negative = (a & 0x80) != 0;
    look.insert = (b & 0x01) ? Insert::on : Insert::off;
    return look;
}

CharLook decode_short(RowCarry& carry, uint8_t p, uint8_t k) {
    CharLook look;
    look.set = 8 * (k >> 7) + 2 * (p >> 7);
    look.code = k & 0x7Fu;
    if ((k & 0xE0) == 0x80) { // delimiter
        look.set = 0;
        look.code = 0x7F;
        carry.serial_conceal = (k & 0x01) != 0;
        carry.serial_underline = (k & 0x04) != 0;
    }
    look.fg = p & 7;
    look.flash = (p & 0x08) != 0;
    if (p & 0x80) {
        look.bg = (p >> 4) & 7;
        carry.latched_background = look.bg;
    } else {
        look.bg = carry.latched_background;
        look.size_request = size_request((p & 0x10) != 0, (p & 0x20) != 0);
        look.negative = (p & 0x40) != 0;
    }
    look.conceal = carry.serial_conceal;
    look.underline = carry.serial_underline;
    return look;
}

// Double-size state of column c from its left neighbour (already set in this
// row), its own state from the row before, and what the character asks for.
int double_size_state(const RowCarry& carry, int c, int request) {
    if (c > 0) {
        const int left = carry.double_size[static_cast<std::size_t>(c - 1)];
        if (left == 1) return 2;
        if (left == 5) return 10;
    }
    switch (carry.double_size[static_cast<std::size_t>(c)]) {
    case 1: return 4;
    case 2: return 8;
    case 3: return 12;
    default: return request;
    }
}

// The key of a quadrichrome character: its ten rows of four two-bit dots
// and the four colours they pick.
EfCellKey quadrichrome_key(const Ef9345State& ef, uint8_t c, uint8_t b, uint8_t a) {
    std::array<uint8_t, 4> colours{7, 7, 7, 7};
    std::size_t found = 0;
    for (uint8_t bit = 0; bit < 8 && found < colours.size(); ++bit) {
        if (a & (1u << bit)) colours[found++] = bit;
    }
    if (colours[0] == colours[1] && colours[0] == colours[2] && colours[0] == colours[3])
        return uniform_key(colours[0]);
    const uint32_t block = 4u * ((b >> 5) & 1u) + 2u * ((b >> 3) & 1u) + ((b >> 4) & 1u);
    CellRows rows;
    for (unsigned y = 0; y < cell_lines; ++y) {
        unsigned gy = y;
        if (b & 0x02) gy = (b & 0x04) ? 5 + y / 2 : y / 2;
        rows[y] = ef.vram[(2048u * block + glyph_offset(c & 0x7Fu, gy)) & vram_mask];
    }
    return make_key(CellKind::quadri40, rows, colours[0], colours[1], colours[2], colours[3]);
}

// The key of a 40-column character of the ROM's, the accented or the
// memory's sets, once flash, negative, concealing (of the colours negative
// left: a concealed negative character is all its foreground colour),
// cursor, insert mode and double size are applied; key is the row's slot key.
EfCellKey char40_key(const Ef9345State& ef, const uint8_t* key, CharLook look, bool under_cursor,
                     int state) {
    const uint8_t PAT = key[key_at::PAT];
    const bool flash_on = key[key_at::flash_phase] == 1;
    if (key[key_at::plain_colours]) {
        look.fg = 7;
        look.bg = 0;
    }
    if (look.flash && (PAT & 0x40) && flash_on) look.fg = look.bg;
    if (look.negative) std::swap(look.fg, look.bg);
    if (look.conceal && (PAT & 0x08)) look.fg = look.bg;
    if (under_cursor) {
        const int mode = (key[key_at::MAT] >> 4) & 7;
        const bool complement = mode == 4 || (mode == 6 && flash_on);
        const bool invert_underline = mode == 5 || (mode == 7 && flash_on);
        if (complement) {
            look.fg ^= 7;
            look.bg ^= 7;
        }
        if (invert_underline) look.underline = !look.underline;
    }
    if (look.insert != Insert::not_in_code) {
        const InsertMode mode = insert_mode(PAT);
        if (mode != InsertMode::marking && look.insert == Insert::off) return uniform_key(black);
        if (mode == InsertMode::inlay) look.bg = black;
    }
    if (look.fg == look.bg) return uniform_key(look.fg);
    const GlyphRows glyph = glyph_rows(ef, look.set, look.code);
    CellRows rows;
    glyph.rows(rows);
    if (look.underline) rows[9] = 0xFF;
    if (state != 0) magnify(rows, state);
    return glyph_key(CellKind::glyph40, rows, 0xFF, look.fg, look.bg);
}

// The key of an 80-column character: k the character byte, attr its four
// attribute bits; key is the row's slot key.
EfCellKey char80_key(const Ef9345State& ef, const uint8_t* key, uint8_t k, unsigned attr) {
    const uint8_t DOR = key[key_at::DOR];
    uint8_t fg = (attr & 1) ? (DOR >> 4) & 7 : DOR & 7;
    uint8_t bg = key[key_at::MAT] & 7;
    CellRows rows;
    if (k & 0x80) {
        // Mosaic: five block rows of two blocks (3 dots x 2 rows each).
        if (fg == bg) return uniform_key(fg);
        const unsigned bits = (k & 0x7Fu) | (((attr >> 1) & 7u) << 7);
        // A block row's two bits: left dots 0-2, right dots 3-5.
        constexpr uint8_t pair_dots[4] = {0x00, 0x07, 0x38, 0x3F};
        for (unsigned j = 0; j < cell_lines / 2; ++j)
            rows[2 * j] = rows[2 * j + 1] = pair_dots[(bits >> (2 * j)) & 3u];
        return glyph_key(CellKind::glyph80, rows, 0x3F, fg, bg);
    }
    if ((attr & 4) && (key[key_at::PAT] & 0x40) && key[key_at::flash_phase] == 1) fg = bg;
    if (attr & 8) std::swap(fg, bg);
    if (fg == bg) return uniform_key(fg);
    // Dots 0-5 of each glyph row.
    for (unsigned y = 0; y < cell_lines; ++y)
        rows[y] = static_cast<uint8_t>(ef.char_rom[glyph_offset(k, y)] & 0x3F);
    if (attr & 2) rows[9] = 0x3F;
    return glyph_key(CellKind::glyph80, rows, 0x3F, fg, bg);
}

// A 40-column text row of this slot key: the state it leaves in carry and,
// with Cells, its cells in keys[0-39] (else keys is not used). ef gives the glyphs.
template <bool Cells>
void render_text_row40(const Ef9345State& ef, const uint8_t* key, RowCarry& carry,
                       EfCellKey* keys) {
    const bool long_code = key[key_at::display_mode] == static_cast<uint8_t>(DisplayMode::long40);
    const uint8_t* plane = key + key_at::planes;
    for (int c = 0; c < 40; ++c) {
        int column = c;
        if (c > 0) {
            const int left = carry.double_size[static_cast<std::size_t>(c - 1)];
            if (left == 1 || left == 4 || left == 5) column = c - 1;
        }
        const uint8_t b1 = plane[column];
        const uint8_t b2 = plane[40 + column];
        const uint8_t b3 = plane[80 + column];
        CharLook look;
        if (long_code) {
            if ((b2 & 0xC0) == 0xC0) {
                carry.double_size[static_cast<std::size_t>(c)] = 0;
                if constexpr (Cells) keys[c] = quadrichrome_key(ef, b1, b2, b3);
                continue;
            }
            if constexpr (Cells)
                look = decode_long(b1, b2, b3);
            else
                look.size_request = long_size_request(b2);
        } else {
            if (c == 0) {
                carry.latched_background = 0;
                carry.serial_conceal = false;
                carry.serial_underline = false;
            }
            look = decode_short(carry, b1, b2);
        }
        const int state = double_size_state(carry, c, look.size_request);
        carry.double_size[static_cast<std::size_t>(c)] = state;
        if constexpr (Cells)
            keys[c] = char40_key(ef, key, look, column == key[key_at::cursor], state);
    }
}

// An 80-column text row of this slot key: its cells in keys[0-79].
void render_text_row80(const Ef9345State& ef, const uint8_t* key, EfCellKey* keys) {
    const uint8_t* plane = key + key_at::planes;
    for (int c = 0; c < 40; ++c) {
        const uint8_t attrs = plane[80 + c];
        keys[2 * c] = char80_key(ef, key, plane[c], attrs >> 4);
        keys[2 * c + 1] = char80_key(ef, key, plane[40 + c], attrs & 0x0Fu);
    }
}

// The cells of a text row of this slot key, into keys; the number of them.
uint8_t render_text_row(const Ef9345State& ef, const uint8_t* key, RowCarry& carry,
                        EfCellKey* keys) {
    if (key[key_at::display_mode] == static_cast<uint8_t>(DisplayMode::col80)) {
        render_text_row80(ef, key, keys);
        return 80;
    }
    render_text_row40<true>(ef, key, carry, keys);
    return 40;
}

// Puts the cells of text rows that wait into the frame buffer. A row waiting
// as its slot key has its cells worked out now, from the state the key holds.
void draw_pending(const Ef9345State& ef, EfPendingRows& pending, CellWriter& out) {
    std::array<EfCellKey, 80> worked;
    for (int r = 0; r < 25; ++r) {
        const auto s = static_cast<std::size_t>(r);
        uint8_t columns = pending.columns[s];
        if (columns == 0) continue;
        const EfCellKey* keys = pending.cells[s].data();
        if (pending.from_key[s]) {
            const auto* key = reinterpret_cast<const uint8_t*>(pending.keys[s].data());
            RowCarry carry = RowCarry::of(key);
            columns = render_text_row(ef, key, carry, worked.data());
            keys = worked.data();
        }
        if (columns == 40) {
            for (int c = 0; c < 40; ++c) out.put40(keys[c], c + 1, r + 1);
        } else {
            for (int k = 0; k < 80; ++k) out.put80(keys[k], k + 2, r + 1);
        }
        pending.columns[s] = 0;
    }
}

// Writes margin cells: one colour all over as the margin line most often is,
// else its colour numbers as they stand.
class MarginWriter {
  public:
    MarginWriter(const Ef9345State& ef, CellWriter& out) : ef_(ef), out_(out) {
        const uint8_t first = ef.margin_line[0] & 7;
        // Colour numbers count by their low three bits, eight at a time.
        const uint64_t first8 = first * 0x0101010101010101ull;
        uint64_t diff = 0;
        for (std::size_t i = 0; i < ef.margin_line.size(); i += 8) {
            uint64_t w;
            std::memcpy(&w, ef.margin_line.data() + i, 8);
            diff |= (w ^ first8) & 0x0707070707070707ull;
        }
        uniform_ = diff == 0;
        key_ = uniform_key(first);
    }
    void cell(int column, int row) {
        if (uniform_)
            out_.put40(key_, column, row);
        else
            out_.put40(ef_.margin_line, column, row);
    }
    void row(int row) {
        for (int c = 0; c < 42; ++c) cell(c, row);
    }

  private:
    const Ef9345State& ef_;
    CellWriter& out_;
    bool uniform_ = false;
    EfCellKey key_;
};

// Works out text row s unless the frame buffer (or the row's waiting cells)
// already holds it as its inputs now ask; either way the row's carried state
// comes out as drawing leaves it. A row of glyphs from the ROM waits as its
// key, whose cells are worked out when drawn; a row that shows glyphs from
// video memory, which the key does not cover, has its cells worked out now.
void render_text_row_cached(Ef9345State& ef, Ef9345Renderer& display, const CellWriter& out,
                            int s) {
    const auto r = static_cast<std::size_t>(s);
    EfSlotCache& cache = display.slot_cache[r];
    std::array<uint64_t, ef_slot_key_words> key;
    slot_key(ef, display.plain_colours, s, key);
    // A kept slot was drawn from these very inputs, none from video memory.
    if (cache.valid && same_key(cache.key, key)) {
        RowCarry::of(cache).put(ef);
        return;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
    RowCarry carry = RowCarry::of(ef);
    EfPendingRows& pending = display.pending;
    const bool vram_glyphs = glyphs_in_vram(key);
    if (vram_glyphs) {
        pending.columns[r] = render_text_row(ef, bytes, carry, pending.cells[r].data());
        pending.from_key[r] = false;
    } else {
        const bool col80 = ef.display_mode == DisplayMode::col80;
        if (!col80) render_text_row40<false>(ef, bytes, carry, nullptr);
        pending.keys[r] = key;
        pending.columns[r] = col80 ? 80 : 40;
        pending.from_key[r] = true;
    }
    carry.put(ef);
    cache.valid = out.ready() && !vram_glyphs;
    if (!cache.valid) return;
    cache.key = key;
    carry.put(cache);
}

} // namespace

void ef_invalidate_slots(Ef9345Renderer& r) {
    for (EfSlotCache& cache : r.slot_cache) cache.valid = false;
    r.cell_shadow.known = false;
}

void ef_reset_renderer(Ef9345Renderer& r) {
    r.plain_colours = false;
    ef_invalidate_slots(r);
}

void ef_draw_pending(const Ef9345State& ef, Ef9345Renderer& r) {
    if (std::none_of(r.pending.columns.begin(), r.pending.columns.end(),
                     [](uint8_t n) { return n != 0; }))
        return;
    CellWriter out(ef, r);
    draw_pending(ef, r.pending, out);
}

// Cells given from outside come after the waiting ones, which would otherwise
// draw over them.
void put_cell40(const Ef9345State& ef, Ef9345Renderer& r, std::span<const uint8_t, 80> dots,
                int column, int row) {
    if (column < 0 || column > 41 || row < 0 || row > 26) return;
    CellWriter out(ef, r);
    draw_pending(ef, r.pending, out);
    out.put40(dots, column, row);
}

void put_cell80(const Ef9345State& ef, Ef9345Renderer& r, std::span<const uint8_t, 60> dots,
                int cell, int row) {
    if (cell < 0 || cell > 83 || row < 0 || row > 26) return;
    CellWriter out(ef, r);
    draw_pending(ef, r.pending, out);
    out.put80(dots, cell, row);
}

void render_row_slot(Ef9345State& ef, Ef9345Renderer& r, int slot, int& video_busy,
                     EfDrawing drawing) {
    if (slot < 0 || slot >= ef_row_slots) return;
    r.frame.dot_width = ef.dot_width;
    // The display period covers the text rows; it ends at slot 25 and stays
    // low through the rest of the frame.
    if (slot <= 24) {
        ef.display_period = true;
    } else {
        if (slot == 25) ef.display_period = false;
        return;
    }
    video_busy = ef_row_busy_cycles;
    CellWriter out(ef, r);
    MarginWriter margin(ef, out);
    margin.cell(0, slot + 1);
    margin.cell(41, slot + 1);
    if (slot == 0) margin.row(0);
    const uint8_t shown = slot == 0 ? 0x01 : slot <= 11 ? 0x02 : 0x04;
    const auto s = static_cast<std::size_t>(slot);
    if (ef.PAT & shown) {
        render_text_row_cached(ef, r, out, slot);
    } else {
        // The margin covers the whole row, cells that waited to be drawn too.
        r.slot_cache[s].valid = false;
        r.pending.columns[s] = 0;
        margin.row(slot + 1);
    }
    if (slot == 24) margin.row(26);
    if (drawing == EfDrawing::now) draw_pending(ef, r.pending, out);
}
