// Whatever the row slots and cells kept from before, each row slot leaves the
// picture and the state carried along the rows exactly as a drawing from
// nothing does. Two video processors take the same changes between row
// slots; the renderers of one of them forget everything they kept before
// each slot.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>

#include "row_carry_check.h"
#include "video/ef9345_render.h"

namespace {

// One change a program (or the machine) makes between two row slots.
struct Change {
    int kind = 0;
    unsigned a = 0;
    unsigned b = 0;
    std::array<uint8_t, 3> bytes{};
};

// How the characters written to the page are chosen.
enum class Text {
    long_code,   // any attributes, sets of the ROM and accented sets
    double_size, // long code, double height or width or both
    quadrichrome,
    vram_glyphs, // long code of sets 8-11, whose glyphs are in video memory
    short_code,  // any, so glyphs of video memory too
    col80,
};

struct Case {
    const char* name;
    uint8_t tgs;
    uint8_t pat;
    Text text;
    bool switch_modes; // 40 long, 40 short and 80 columns in turn on the same rows
};

std::array<uint8_t, 3> character(std::mt19937& rng, Text text) {
    auto byte = [&] { return static_cast<uint8_t>(rng()); };
    uint8_t b1 = byte();
    uint8_t b2 = byte();
    uint8_t b3 = byte();
    switch (text) {
    case Text::long_code:
        // Sets 0-7 mostly, a few quadrichrome and memory glyphs among them.
        if (rng() % 8 != 0) b2 = static_cast<uint8_t>(b2 & 0x7F);
        break;
    case Text::double_size:
        b2 = static_cast<uint8_t>((b2 & 0x75) | (rng() % 2 ? 0x02 : 0) | (rng() % 2 ? 0x08 : 0));
        break;
    case Text::quadrichrome: b2 = static_cast<uint8_t>(b2 | 0xC0); break;
    case Text::vram_glyphs: b2 = static_cast<uint8_t>(0x80 | (b2 & 0x3F)); break;
    case Text::short_code:
    case Text::col80: break;
    }
    return {b1, b2, b3};
}

Change pick_change(std::mt19937& rng, const Case& c) {
    Change ch;
    ch.kind = static_cast<int>(rng() % 16);
    ch.a = static_cast<unsigned>(rng());
    ch.b = static_cast<unsigned>(rng());
    ch.bytes = character(rng, c.text);
    if (ch.kind == 15 && !c.switch_modes) ch.kind = 0;
    return ch;
}

// plain_colours: the renderers' setting, which the change may turn.
void apply(Ef9345State& ef, bool& plain_colours, const Change& ch) {
    const unsigned row = ch.a % 32;
    const unsigned column = ch.b % 40;
    auto put = [&](unsigned y, unsigned x) {
        for (unsigned k = 0; k < 3; ++k)
            ef.vram[(ef.page_base + 64 * y + x + 0x800 * k) & 0x3FFF] = ch.bytes[k];
    };
    switch (ch.kind) {
    case 0:
    case 1:
    case 2: put(row, column); break;
    case 3: // a run of equal characters
        for (unsigned x = column; x < 40; ++x) put(row, x);
        break;
    case 4: ef.vram[ch.a % ef_vram_size] = static_cast<uint8_t>(ch.b); break; // glyphs too
    case 5: ef.R[6] = static_cast<uint8_t>(8 + ch.a % 24); break;
    case 6: ef.R[7] = static_cast<uint8_t>(ch.a % 40); break;
    case 7: ef.MAT = static_cast<uint8_t>(ch.a); break; // margin, cursor mode, 80-column background
    case 8: ef.PAT = static_cast<uint8_t>((ef.PAT & 0x80) | (ch.a & 0x7F) | 0x07); break;
    case 9: ef.DOR = static_cast<uint8_t>(ch.a); break;
    case 10: ef.ROR = static_cast<uint8_t>((ef.ROR & 0xE0) | (8 + ch.a % 24)); break;
    case 11: toggle_flash(ef); break;
    case 12: plain_colours = !plain_colours; break;
    case 13: ef.palette[ch.a % 16] = ch.b & 0xFFFFFF; break;
    case 14: build_palette(ef); break;
    case 15: {
        // TGS and PAT bit 7: 40 long, 40 short, 80 columns.
        const unsigned mode = ch.a % 3;
        ef.TGS = static_cast<uint8_t>(mode == 2 ? 0xC0 : 0x00);
        ef.PAT = static_cast<uint8_t>((ef.PAT & 0x7F) | (mode == 1 ? 0x80 : 0x00));
        break;
    }
    default: break;
    }
    recompute_display_state(ef);
}

// Pixel lines of grid rows first to last (inclusive) alike.
bool same_rows(const FrameBuffer& x, const FrameBuffer& y, int first, int last) {
    const std::size_t from = static_cast<std::size_t>(10 * first) * FrameBuffer::width;
    const std::size_t count =
        static_cast<std::size_t>(10 * (last - first + 1)) * FrameBuffer::width;
    return std::memcmp(x.pixels.data() + from, y.pixels.data() + from, count * sizeof(uint32_t)) ==
           0;
}

// The grid rows a row slot draws.
std::pair<int, int> rows_of_slot(int slot) {
    if (slot == 0) return {0, 1};
    if (slot == 24) return {25, 26};
    return {slot + 1, slot + 1};
}

// Each side draws through its renderers 0 and 1 (a second screen, as a
// window copy), and through one whose pixels are missing (which gets
// nothing), each with the side's setting.
struct Pair {
    Ef9345State kept;
    Ef9345State fresh;
    std::array<Ef9345Renderer, 3> kept_displays;
    std::array<Ef9345Renderer, 3> fresh_displays;
    bool kept_plain = false;
    bool fresh_plain = false;
};

const Case cases[] = {
    {"40 columns, long code", 0x00, 0x37, Text::long_code, false},
    {"40 columns, double size", 0x00, 0x37, Text::double_size, false},
    {"40 columns, quadrichrome", 0x00, 0x37, Text::quadrichrome, false},
    {"40 columns, glyphs from video memory", 0x00, 0x37, Text::vram_glyphs, false},
    {"40 columns, short code", 0x00, 0x87, Text::short_code, false},
    {"80 columns", 0xC0, 0x37, Text::col80, false},
    {"modes in turn on the same rows", 0x00, 0x37, Text::long_code, true},
    {"modes in turn, double size", 0xC0, 0x37, Text::double_size, true},
};

// A video processor of the case's mode, its page filled with the case's
// characters.
void prepare(Ef9345State& ef, const Case& c, std::mt19937& rng) {
    // Glyphs of a fixed pattern; code 0x20 of ROM block 0 blank, 0x7F full.
    for (std::size_t k = 0; k < ef.char_rom.size(); ++k)
        ef.char_rom[k] = static_cast<uint8_t>(k * 37 + (k >> 7));
    for (unsigned s = 0; s < 10; ++s) {
        ef.char_rom[64 * (0x20 >> 2) + (0x20 & 3) + 4 * s] = 0x00;
        ef.char_rom[64 * (0x7F >> 2) + (0x7F & 3) + 4 * s] = 0xFF;
    }
    ef_reset(ef);
    ef.TGS = c.tgs;
    ef.PAT = c.pat;
    ef.MAT = 0x42;
    ef.ROR = 0x08;
    ef.R[6] = 9;
    recompute_display_state(ef);
    for (unsigned y = 0; y < 32; ++y)
        for (unsigned x = 0; x < 40; ++x) {
            const std::array<uint8_t, 3> b = character(rng, c.text);
            for (unsigned k = 0; k < 3; ++k) ef.vram[64 * y + x + 0x800 * k] = b[k];
        }
}

TEST(Ef9345RowEquivalence, EveryRowSlotMatchesADrawingFromNothing) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = std::make_unique<Pair>();
        std::mt19937 rng(20261224);
        prepare(p->kept, c, rng);
        p->fresh = p->kept;
        p->kept_displays[2].frame.pixels.clear();
        p->fresh_displays[2].frame.pixels.clear();
        int kept_busy = 0;
        int fresh_busy = 0;
        for (int frame = 0; frame < 120; ++frame) {
            for (int slot = 0; slot < ef_row_slots; ++slot) {
                // Most slots see no change, so that much is kept; some see several.
                const unsigned changes = rng() % 4 == 0 ? 1 + rng() % 3 : 0;
                for (unsigned n = 0; n < changes; ++n) {
                    const Change ch = pick_change(rng, c);
                    apply(p->kept, p->kept_plain, ch);
                    apply(p->fresh, p->fresh_plain, ch);
                }
                // Now and then a renderer other than the first.
                const unsigned pick = rng() % 64;
                const std::size_t f = pick == 0 ? 2 : pick < 4 ? 1 : 0;
                Ef9345Renderer& kept_display = p->kept_displays[f];
                Ef9345Renderer& fresh_display = p->fresh_displays[f];
                const FrameBuffer& kept_fb = kept_display.frame;
                const FrameBuffer& fresh_fb = fresh_display.frame;
                kept_display.plain_colours = p->kept_plain;
                fresh_display.plain_colours = p->fresh_plain;
                ef_invalidate_slots(fresh_display);
                render_row_slot(p->kept, kept_display, slot, kept_busy);
                render_row_slot(p->fresh, fresh_display, slot, fresh_busy);
                ASSERT_EQ(kept_busy, fresh_busy);
                ASSERT_EQ(kept_fb.dot_width, fresh_fb.dot_width);
                ASSERT_TRUE(same_row_carry(p->kept, p->fresh))
                    << "frame " << frame << " slot " << slot;
                ASSERT_EQ(p->kept.display_period, p->fresh.display_period);
                if (slot <= 24 && f != 2) {
                    const auto [first, last] = rows_of_slot(slot);
                    ASSERT_TRUE(same_rows(kept_fb, fresh_fb, first, last))
                        << "frame " << frame << " slot " << slot << " frame buffer " << f;
                }
            }
            for (std::size_t f = 0; f < 3; ++f)
                ASSERT_EQ(p->kept_displays[f].frame.pixels, p->fresh_displays[f].frame.pixels)
                    << "frame " << frame;
        }
    }
}

// Rows left to wait (EfDrawing::when_asked) and drawn only now and then give
// the very picture of rows drawn at each slot, at every point where they are
// drawn: whatever changed in between, rows shown or hidden, and whether the
// rows were worked out again or kept.
TEST(Ef9345RowEquivalence, RowsLeftToWaitDrawAsRowsDrawnAtOnce) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = std::make_unique<Pair>();
        std::mt19937 rng(20261225);
        Ef9345State& ef = p->kept;
        prepare(ef, c, rng);
        Ef9345State& waits = p->fresh;
        waits = ef;
        Ef9345Renderer& now_display = p->kept_displays[0];
        Ef9345Renderer& waits_display = p->fresh_displays[0];
        const FrameBuffer& now_fb = now_display.frame;
        const FrameBuffer& waits_fb = waits_display.frame;
        int now_busy = 0;
        int waits_busy = 0;
        int draws = 0;
        for (int frame = 0; frame < 120; ++frame) {
            for (int slot = 0; slot < ef_row_slots; ++slot) {
                const unsigned changes = rng() % 3 == 0 ? 1 + rng() % 3 : 0;
                for (unsigned n = 0; n < changes; ++n) {
                    Change ch = pick_change(rng, c);
                    // The palette changes only once what waits is drawn.
                    if (ch.kind == 13 || ch.kind == 14) ef_draw_pending(waits, waits_display);
                    apply(ef, now_display.plain_colours, ch);
                    apply(waits, waits_display.plain_colours, ch);
                    if (rng() % 16 == 0) {
                        // A row hidden or shown again.
                        const auto bit = static_cast<uint8_t>(1u << (rng() % 3));
                        ef.PAT ^= bit;
                        waits.PAT ^= bit;
                    }
                }
                render_row_slot(ef, now_display, slot, now_busy);
                render_row_slot(waits, waits_display, slot, waits_busy, EfDrawing::when_asked);
                ASSERT_EQ(now_busy, waits_busy);
                ASSERT_TRUE(same_row_carry(ef, waits)) << "frame " << frame << " slot " << slot;
                // Drawn now and then: after a few slots, or several frames.
                if (rng() % 97 == 0) {
                    ef_draw_pending(waits, waits_display);
                    ++draws;
                    ASSERT_EQ(now_fb.pixels, waits_fb.pixels)
                        << "frame " << frame << " slot " << slot;
                }
            }
        }
        ef_draw_pending(waits, waits_display);
        EXPECT_EQ(now_fb.pixels, waits_fb.pixels);
        EXPECT_GT(draws, 10);
    }
}

// The chip state holds everything its picture is made from: a copy of it
// taken at any row slot, drawn through a renderer that knows nothing yet
// (given the same setting), gives the picture of the renderer that drew all
// along once a whole frame of row slots has passed, and hands on the same
// row carries. Rows are left to wait as the machine leaves them.
TEST(Ef9345RowEquivalence, AChipCopyDrawsTheSamePictureThroughANewRenderer) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = std::make_unique<Pair>();
        std::mt19937 rng(20261226);
        Ef9345State& ef = p->kept;
        prepare(ef, c, rng);
        Ef9345Renderer& display = p->kept_displays[0];
        std::unique_ptr<Ef9345Renderer> copy_display; // while a copy runs
        int busy = 0;
        int copy_busy = 0;
        int copy_slots = 0;
        int compared = 0;
        for (int n = 0; n < 100 * ef_row_slots; ++n) {
            const int slot = n % ef_row_slots;
            const unsigned changes = rng() % 3 == 0 ? 1 + rng() % 3 : 0;
            for (unsigned k = 0; k < changes; ++k) {
                const Change ch = pick_change(rng, c);
                if (ch.kind == 13 || ch.kind == 14) {
                    ef_draw_pending(ef, display);
                    if (copy_display) ef_draw_pending(p->fresh, *copy_display);
                }
                apply(ef, p->kept_plain, ch);
                if (copy_display) apply(p->fresh, p->fresh_plain, ch);
            }
            if (!copy_display && rng() % 40 == 0) {
                p->fresh = ef;
                p->fresh_plain = p->kept_plain;
                copy_display = std::make_unique<Ef9345Renderer>();
                copy_busy = busy;
                copy_slots = 0;
            }
            display.plain_colours = p->kept_plain;
            render_row_slot(ef, display, slot, busy, EfDrawing::when_asked);
            if (!copy_display) continue;
            copy_display->plain_colours = p->fresh_plain;
            render_row_slot(p->fresh, *copy_display, slot, copy_busy, EfDrawing::when_asked);
            ASSERT_EQ(busy, copy_busy);
            ASSERT_TRUE(same_row_carry(ef, p->fresh)) << "slot " << n;
            if (++copy_slots < ef_row_slots) continue;
            ef_draw_pending(ef, display);
            ef_draw_pending(p->fresh, *copy_display);
            ASSERT_EQ(display.frame.dot_width, copy_display->frame.dot_width);
            ASSERT_EQ(display.frame.pixels, copy_display->frame.pixels) << "slot " << n;
            ++compared;
            copy_display.reset();
        }
        EXPECT_GT(compared, 20);
    }
}

} // namespace
