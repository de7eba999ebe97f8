// Rows that did not change are not drawn again: the picture and the state
// carried along the rows must come out exactly as a full redraw gives them.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>

#include "row_carry_check.h"
#include "video/ef9345_render.h"

namespace {

struct Pictures {
    Ef9345State cached;
    Ef9345State fresh;
    Ef9345Renderer cached_display;
    Ef9345Renderer fresh_display;
};

void draw_frame(Ef9345State& ef, Ef9345Renderer& display) {
    int busy = 0;
    for (int slot = 0; slot < ef_row_slots; ++slot) render_row_slot(ef, display, slot, busy);
}

TEST(Ef9345SlotCache, SkippedRowsMatchAFullRedraw) {
    auto p = std::make_unique<Pictures>();
    Ef9345State& ef = p->cached;
    for (std::size_t k = 0; k < ef.char_rom.size(); ++k)
        ef.char_rom[k] = static_cast<uint8_t>(k * 37 + (k >> 7));
    ef_reset(ef);
    ef.PAT = 0x37; // every row shown, active-area marking
    ef.MAT = 0x44;
    ef.ROR = 0x08;
    ef.R[6] = 9;
    recompute_display_state(ef);
    std::mt19937 rng(12345);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Text of the ROM's and the accented sets mostly, so that most rows can be kept.
    for (std::size_t k = 0; k < ef.vram.size(); ++k) {
        const bool set_byte = (k & 0x1800) == 0x0800;
        ef.vram[k] = static_cast<uint8_t>(set_byte ? pick(0x80) : pick(256));
    }
    int skipped_frames = 0;
    int kept_slots = 0;
    for (int step = 0; step < 1500; ++step) {
        // One change of the kind a program makes, or none at all.
        // One register at a time, so that a register missing from what decides
        // whether a row is kept shows as a wrong picture.
        const uint8_t tgs_values[] = {0x00, 0x40, 0x80, 0xC0, 0x20};
        switch (pick(12)) {
        case 0:
        case 1:
            ef.vram[static_cast<std::size_t>(pick(16384))] = static_cast<uint8_t>(pick(256));
            break;
        case 2: ef.TGS = tgs_values[pick(5)]; break;
        case 3: ef.PAT = static_cast<uint8_t>(pick(256)); break;
        case 4: ef.MAT = static_cast<uint8_t>(pick(256)); break;
        case 5: ef.DOR = static_cast<uint8_t>(pick(256)); break;
        case 6: ef.ROR = static_cast<uint8_t>(pick(256)); break;
        case 7: ef.R[6] = static_cast<uint8_t>(8 + pick(4)); break;
        case 8: ef.R[7] = static_cast<uint8_t>(pick(40)); break;
        case 9: toggle_flash(ef); break;
        case 10: p->cached_display.plain_colours = !p->cached_display.plain_colours; break;
        default: ++skipped_frames; break;
        }
        recompute_display_state(ef);
        p->fresh = ef;
        p->fresh_display.plain_colours = p->cached_display.plain_colours;
        ef_invalidate_slots(p->fresh_display);
        p->fresh_display.frame = p->cached_display.frame;
        draw_frame(ef, p->cached_display);
        draw_frame(p->fresh, p->fresh_display);
        ASSERT_EQ(p->cached_display.frame.pixels, p->fresh_display.frame.pixels) << "step " << step;
        ASSERT_TRUE(same_row_carry(ef, p->fresh)) << "step " << step;
        for (const EfSlotCache& slot : p->cached_display.slot_cache) kept_slots += slot.valid;
    }
    EXPECT_GT(skipped_frames, 0);
    EXPECT_GT(kept_slots, 1000);
}

TEST(Ef9345SlotCache, ARowDrawsAgainOnlyWhenItsInputsChange) {
    auto p = std::make_unique<Pictures>();
    Ef9345State& ef = p->cached;
    ef.char_rom.fill(0xFF);
    ef_reset(ef);
    ef.vram.fill(0); // glyphs of the ROM (rows showing glyphs of video memory always draw)
    ef.PAT = 0x37;
    recompute_display_state(ef);
    Ef9345Renderer& display = p->cached_display;
    FrameBuffer& fb = display.frame;
    draw_frame(ef, display);
    // Paint over a text cell of row 3: an unchanged row leaves the paint there...
    const int x = 24 * 5;
    const int y = 10 * 4;
    fb.pixels[static_cast<std::size_t>(y) * FrameBuffer::width + x] = 0x123456;
    draw_frame(ef, display);
    EXPECT_EQ(fb.at(x, y), 0x123456u);
    // ...a change of one of its bytes redraws it, and so does forgetting the slots.
    ef.vram[(64 * (3 + (ef.ROR & 0x1F) - 1) + 4 + 0x1000) & 0x3FFF] ^= 0x70;
    draw_frame(ef, display);
    EXPECT_NE(fb.at(x, y), 0x123456u);
    fb.pixels[static_cast<std::size_t>(y) * FrameBuffer::width + x] = 0x123456;
    ef_invalidate_slots(display);
    draw_frame(ef, display);
    EXPECT_NE(fb.at(x, y), 0x123456u);
}

// A row whose characters take their glyphs from video memory draws again
// when a glyph changes, though the row's own bytes do not: in the long code
// (set 8) and in the short code (a code byte with its top bit set).
TEST(Ef9345SlotCache, ARowOfGlyphsFromVideoMemoryFollowsTheGlyphs) {
    struct Case {
        const char* name;
        uint8_t pat;
        std::array<uint8_t, 3> cell; // the row's three bytes of column 4
    };
    const Case cases[] = {
        {"long code, set 8", 0x37, {0x41, 0x80, 0x70}},
        {"short code, code byte 0xC1", 0x87, {0x07, 0xC1, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = std::make_unique<Pictures>();
        Ef9345State& ef = p->cached;
        ef.char_rom.fill(0);
        ef_reset(ef);
        ef.vram.fill(0);
        ef.PAT = c.pat;
        recompute_display_state(ef);
        const uint32_t at = 64 * (3 + (ef.ROR & 0x1F) - 1) + 4; // text row 3, column 4
        for (uint32_t k = 0; k < 3; ++k) ef.vram[at + 0x800 * k] = c.cell[k];
        Ef9345Renderer& display = p->cached_display;
        FrameBuffer& fb = display.frame;
        draw_frame(ef, display);
        const int x = 24 * 5;
        const int y = 10 * 4;
        EXPECT_EQ(fb.at(x, y), ef.palette[0]);
        // Glyph 0x41 of set 8 (origin 0 with DOR 0), its first line: all dots on.
        ef.vram[64 * (0x41 >> 2) + (0x41 & 3)] = 0xFF;
        draw_frame(ef, display);
        EXPECT_EQ(fb.at(x, y), ef.palette[7]);
    }
}

// A cell asked to show what it shows is not written again; anything that
// changes what it would show writes it: other colour numbers, another
// palette, an 80-column cell over half of it, another frame buffer (of
// another renderer).
TEST(Ef9345CellShadow, ACellIsWrittenAgainOnlyWhenItsPictureChanges) {
    auto ef = std::make_unique<Ef9345State>();
    auto display = std::make_unique<Ef9345Renderer>();
    auto other = std::make_unique<Ef9345Renderer>();
    FrameBuffer* fb = &display->frame;
    std::array<uint8_t, 80> a{};
    std::array<uint8_t, 80> b{};
    std::array<uint8_t, 60> narrow{};
    a.fill(1);
    b.fill(1);
    b[79] = 2;
    narrow.fill(3);
    const int column = 7;
    const int row = 5;
    auto paint = [&](FrameBuffer& f) {
        f.pixels[static_cast<std::size_t>(10 * row) * FrameBuffer::width + 24 * column] = 0x123456;
    };
    auto painted = [&](const FrameBuffer& f) { return f.at(24 * column, 10 * row) == 0x123456u; };

    put_cell40(*ef, *display, a, column, row);
    EXPECT_EQ(fb->at(24 * column, 10 * row), ef->palette[1]);
    paint(*fb);
    put_cell40(*ef, *display, a, column, row);
    EXPECT_TRUE(painted(*fb)) << "the same picture is not written again";
    put_cell40(*ef, *display, b, column, row);
    EXPECT_FALSE(painted(*fb)) << "other colour numbers";
    EXPECT_EQ(fb->at(24 * column + 23, 10 * row + 9), ef->palette[2]);

    paint(*fb);
    ef->palette[1] = 0x00ABCDEF;
    put_cell40(*ef, *display, b, column, row);
    EXPECT_EQ(fb->at(24 * column, 10 * row), 0x00ABCDEFu) << "another palette";

    put_cell80(*ef, *display, narrow, 2 * column + 1, row);
    EXPECT_EQ(fb->at(24 * column + 12, 10 * row), ef->palette[3]);
    put_cell40(*ef, *display, b, column, row);
    EXPECT_EQ(fb->at(24 * column + 12, 10 * row), 0x00ABCDEFu) << "an 80-column cell over it";
    paint(*fb);
    put_cell80(*ef, *display, narrow, 2 * column, row);
    EXPECT_FALSE(painted(*fb)) << "a 40-column cell over the 80-column one";

    paint(*fb);
    put_cell80(*ef, *display, narrow, 2 * column, row);
    EXPECT_TRUE(painted(*fb));
    ef_invalidate_slots(*display);
    put_cell80(*ef, *display, narrow, 2 * column, row);
    EXPECT_FALSE(painted(*fb)) << "after the slots are forgotten";

    put_cell40(*ef, *other, b, column, row);
    EXPECT_EQ(other->frame.at(24 * column, 10 * row), 0x00ABCDEFu) << "another frame buffer";
}

} // namespace
