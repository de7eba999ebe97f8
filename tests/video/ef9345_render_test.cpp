// Row slots, display modes, attributes, double size, quadrichrome characters,
// cursor, accents, margins and palette of the video processor's renderer.
// Glyphs are small synthetic patterns written by each test.
#include "video/ef9345_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Renders single text rows into a frame and reads the pixels back as colour numbers. A test sets
// the registers, places glyphs and character bytes directly in memory, calls slot and then looks
// at dots through dot40, dot80 and the line_bits helpers. Slot s draws grid row s + 1, and
// character column c lies in grid column c + 1, because the grid includes the margins. Derived
// display state, double-size marks and the flash phase stay in ef between slots, so call order
// matters where one row depends on another. The derived fixtures add glyph sets or a display mode.
struct Ef9345Render : ::testing::Test {
    std::unique_ptr<Ef9345State> owned = std::make_unique<Ef9345State>();
    Ef9345State& ef = *owned;
    std::unique_ptr<Ef9345Renderer> owned_display = std::make_unique<Ef9345Renderer>();
    Ef9345Renderer& display = *owned_display;
    FrameBuffer& fb = display.frame;
    int busy = 0;

    void SetUp() override {
        ef_reset(ef);
        ef.vram.fill(0);
        // Every row shown, insert mode 11 (active-area marking, which shows
        // every character as it is).
        set_registers(0, 0, 0x37, 0, 0);
    }
    // The registers are assigned directly instead of by commands, so the derived mode, margin,
    // page origin and set table must be recomputed here. A test that changed a field without this
    // call would draw with the old derived values.
    void set_registers(uint8_t tgs, uint8_t mat, uint8_t pat, uint8_t dor, uint8_t ror) {
        ef.TGS = tgs;
        ef.MAT = mat;
        ef.PAT = pat;
        ef.DOR = dor;
        ef.ROR = ror;
        recompute_display_state(ef);
    }
    void slot(int s) { render_row_slot(ef, display, s, busy); }
    void frame() {
        for (int s = 0; s < ef_row_slots; ++s) slot(s);
    }
    // Glyph rows of a code in a ROM block.
    void rom_glyph(int block, unsigned code, const std::array<uint8_t, 10>& rows) {
        for (unsigned s = 0; s < 10; ++s) {
            // Four glyphs share a 64-byte group, their rows interleaved: the group is code / 4,
            // the byte within a row is code % 4, and rows lie 4 bytes apart. For code 0x41 that is
            // group 16 and byte 1, so its rows are at 1025, 1029 and so on up to 1061 within the
            // block.
            ef.char_rom[2048u * block + 64u * (code >> 2) + (code & 3u) + 4u * s] = rows[s];
        }
    }
    void vram_glyph(uint32_t origin, unsigned code, const std::array<uint8_t, 10>& rows) {
        for (unsigned s = 0; s < 10; ++s) {
            // The layout is that of the ROM, but the address wraps at the end of the 0x4000 bytes
            // of video memory.
            ef.vram[(origin + 64u * (code >> 2) + (code & 3u) + 4u * s) & 0x3FFF] = rows[s];
        }
    }
    // Character bytes at physical row y, column c of the page at base.
    void put_char(unsigned y, unsigned c, uint8_t b1, uint8_t b2, uint8_t b3, uint32_t base = 0) {
        // The character's three bytes lie in planes 0x800 apart, and each address wraps on its
        // own. In the long code they are the character code, attributes B and attributes A.
        const uint32_t off = base + 64u * y + c;
        ef.vram[off & 0x3FFF] = b1;
        ef.vram[(off + 0x800) & 0x3FFF] = b2;
        ef.vram[(off + 0x1000) & 0x3FFF] = b3;
    }
    // Returns -1 for a pixel that is none of the eight colours, such as the 0x123456 the tests
    // paint to find untouched areas. Only eight entries are searched, since the palette repeats
    // them after that.
    int colour_number(uint32_t pixel) const {
        for (int n = 0; n < 8; ++n) {
            if (ef.palette[n] == pixel) return n;
        }
        return -1;
    }
    // Colour number of a 40-column dot of grid cell (col, row); -2 when its
    // three pixels differ.
    int dot40(int col, int row, int dot, int line) const {
        // A 40-column cell is 24 pixels wide, eight dots of three pixels, and ten lines high. Dot
        // 7 of column 1 starts at x = 24 + 21 = 45.
        const int x = 24 * col + 3 * dot;
        const int y = 10 * row + line;
        const uint32_t p = fb.at(x, y);
        if (fb.at(x + 1, y) != p || fb.at(x + 2, y) != p) return -2;
        return colour_number(p);
    }
    // An 80-column cell has six dots of two pixels, 12 in all, so two of them take the place of
    // one 40-column cell. As in dot40, -2 means that the dot's pixels differ.
    int dot80(int cell, int row, int dot, int line) const {
        const int x = 12 * cell + 2 * dot;
        const int y = 10 * row + line;
        const uint32_t p = fb.at(x, y);
        if (fb.at(x + 1, y) != p) return -2;
        return colour_number(p);
    }
    // Dots of one cell line that show colour, as a bit mask (bit 0 leftmost).
    unsigned line_bits40(int col, int row, int line, int colour) const {
        unsigned bits = 0;
        for (int d = 0; d < 8; ++d) {
            if (dot40(col, row, d, line) == colour) bits |= 1u << d;
        }
        return bits;
    }
    unsigned line_bits80(int cell, int row, int line, int colour) const {
        unsigned bits = 0;
        for (int d = 0; d < 6; ++d) {
            if (dot80(cell, row, d, line) == colour) bits |= 1u << d;
        }
        return bits;
    }
    // Holds only if all 80 dots of the cell have the colour.
    bool cell_is(int col, int row, int colour) const {
        for (int line = 0; line < 10; ++line) {
            if (line_bits40(col, row, line, colour) != 0xFF) return false;
        }
        return true;
    }
};

constexpr std::array<uint8_t, 10> uniform(uint8_t row) {
    return {row, row, row, row, row, row, row, row, row, row};
}

TEST_F(Ef9345Render, AfterResetThePictureIsBlack) {
    ef_reset(ef); // power-on memory pattern, all registers 0
    for (std::size_t i = 0; i < ef.char_rom.size(); ++i) ef.char_rom[i] = 0xFF;
    // The filler is no palette colour, so a pixel that the frame fails to paint spoils the count.
    // The ROM is full of set dots for the same purpose: any glyph drawn in a visible colour would
    // show.
    std::fill(fb.pixels.begin(), fb.pixels.end(), 0x123456u);
    frame();
    EXPECT_EQ(std::count(fb.pixels.begin(), fb.pixels.end(), 0u),
              static_cast<std::ptrdiff_t>(FrameBuffer::pixel_count));
}

TEST_F(Ef9345Render, PatBitsChooseTheRowsThatShowText) {
    // Every character of the page: code 0 (empty glyph) on green.
    for (unsigned i = 0; i < 2048; ++i) ef.vram[0x1000 + i] = 0x02;
    struct Case {
        uint8_t pat;
        int first_a, last_a, first_b, last_b; // grid rows showing text
    };
    // PAT bit 0 shows the service row, grid row 1. Bit 1 shows grid rows 2-12 and bit 2 grid rows
    // 13-25, so 0x35 gives row 1 and rows 13-25. A range from 0 to -1 is empty. Grid rows 0 and 26
    // are margin in all cases.
    const Case cases[] = {
        {0x37, 1, 25, 0, -1}, {0x35, 1, 1, 13, 25}, {0x30, 0, -1, 0, -1},
        {0x32, 2, 12, 0, -1}, {0x31, 1, 1, 0, -1},  {0x36, 2, 25, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "PAT " << std::hex << int(c.pat));
        set_registers(0, 0x04, c.pat, 0, 0);
        frame();
        for (int row = 0; row < 27; ++row) {
            const bool text =
                (row >= c.first_a && row <= c.last_a) || (row >= c.first_b && row <= c.last_b);
            for (int col = 0; col < 42; ++col) {
                // Columns 0 and 41 stay margin even on a row that shows text, and a hidden row is
                // margin over its full width.
                const bool margin = !text || col == 0 || col == 41;
                ASSERT_TRUE(cell_is(col, row, margin ? 4 : 2)) << "cell " << col << "," << row;
            }
        }
    }
}

TEST_F(Ef9345Render, SlotsSetDisplayPeriodAndBusyTime) {
    struct Case {
        int slot;
        bool period_before, period_after;
        int busy_after; // busy starts at 7
    };
    // Slots 0-24 start the display period and set busy to 416, replacing what was there. Slot 25
    // ends the period and leaves busy alone. Slots above 25 and the negative one change neither,
    // which is why they are tried with the period both on and off.
    const Case cases[] = {
        {0, false, true, 416}, {11, false, true, 416}, {24, false, true, 416},
        {25, true, false, 7},  {26, false, false, 7},  {30, true, true, 7},
        {-1, true, true, 7},   {31, false, false, 7},  {1000, false, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        ef.display_period = c.period_before;
        busy = 7;
        slot(c.slot);
        EXPECT_EQ(ef.display_period, c.period_after);
        EXPECT_EQ(busy, c.busy_after);
    }
}

TEST_F(Ef9345Render, SlotsOutsideTheTextRowsDrawNothing) {
    for (int s : {-1, 25, 26, 30, 31}) {
        std::fill(fb.pixels.begin(), fb.pixels.end(), 0x123456u);
        slot(s);
        EXPECT_EQ(std::count(fb.pixels.begin(), fb.pixels.end(), 0x123456u),
                  static_cast<std::ptrdiff_t>(FrameBuffer::pixel_count))
            << s;
    }
    auto broken = std::make_unique<Ef9345Renderer>();
    broken->frame.pixels.clear();
    render_row_slot(ef, *broken, 3, busy); // a frame of the wrong size is left alone
    EXPECT_TRUE(broken->frame.pixels.empty());
}

// Code n's glyph has row 0 = n, so the first line of a cell tells its code.
struct MarkedRows : Ef9345Render {
    void SetUp() override {
        Ef9345Render::SetUp();
        for (unsigned n = 0; n < 32; ++n) rom_glyph(0, n, {static_cast<uint8_t>(n)});
    }
    void mark_page(uint32_t base) {
        for (unsigned y = 0; y < 32; ++y) {
            for (unsigned c = 0; c < 40; ++c)
                put_char(y, c, static_cast<uint8_t>(y), 0, 0x70, base);
        }
    }
    unsigned shown_code(int text_row, int col = 1) const {
        return line_bits40(col, text_row + 1, 0, 7);
    }
};

TEST_F(MarkedRows, TextRowsFollowTheOriginRowAndTheServiceRowTgsBit) {
    mark_page(0);
    struct Case {
        uint8_t tgs, ror;
        int text_row;
        unsigned physical;
    };
    // Text row 0 is the service row: TGS bit 5 selects physical row 0 or 1, and ROR does not move
    // it. Text rows from 1 on count from the origin in ROR's low five bits and go from 31 back to
    // 8. With origin 20, text row 12 is 31, row 13 is 8 and row 24 is 8 + 11 = 19.
    const Case cases[] = {
        {0x00, 0, 0, 0},   {0x20, 0, 0, 1},    {0x00, 0, 1, 0},    {0x00, 0, 24, 23},
        {0x00, 8, 1, 8},   {0x00, 8, 24, 31},  {0x00, 20, 1, 20},  {0x00, 20, 12, 31},
        {0x00, 20, 13, 8}, {0x00, 20, 24, 19}, {0x00, 31, 24, 30}, {0x20, 8, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ROR " << int(c.ror) << " row " << c.text_row);
        set_registers(c.tgs, 0, 0x37, 0, c.ror);
        slot(c.text_row);
        EXPECT_EQ(shown_code(c.text_row), c.physical);
        // Column 40 is checked too, so that the last character of the row is known to come from
        // the same physical row as the first.
        EXPECT_EQ(shown_code(c.text_row, 40), c.physical);
    }
}

TEST_F(MarkedRows, RorHighBitsMoveThePageOrigin) {
    struct Case {
        uint8_t ror;
        uint32_t base;
    };
    // ROR bit 5 adds 0x2000 to the page origin and bit 6 adds 0x1000, while bit 7 has no effect.
    // The low five bits are 8 in all cases, so text row 1 always shows physical row 8 of the
    // chosen page.
    const Case cases[] = {{0x08, 0x0000}, {0x28, 0x2000}, {0x48, 0x1000},
                          {0x68, 0x3000}, {0x88, 0x0000}, {0xA8, 0x2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.ror));
        ef.vram.fill(0);
        put_char(8, 0, 5, 0, 0x70, c.base);
        set_registers(0, 0, 0x37, 0, c.ror);
        // The origin is compared modulo the size of video memory, because addresses wrap there.
        EXPECT_EQ(ef.page_base % 0x4000, c.base);
        slot(1);
        EXPECT_EQ(shown_code(1), 5u);
    }
}

TEST_F(Ef9345Render, ModeComesFromTgsAndPatOrStays) {
    struct Case {
        uint8_t tgs, pat;
        DisplayMode before, after;
        int dot_width;
    };
    // TGS bits 6-7 and PAT bit 7 together name a mode: both TGS bits clear gives long40, or
    // short40 with the PAT bit, and both set with the PAT bit clear gives col80. The other
    // combinations keep the mode that was there, so each case first sets up a known one.
    const Case cases[] = {
        {0x00, 0x00, DisplayMode::col80, DisplayMode::long40, 3},
        {0x00, 0x80, DisplayMode::long40, DisplayMode::short40, 3},
        {0xC0, 0x00, DisplayMode::long40, DisplayMode::col80, 2},
        {0x40, 0x00, DisplayMode::short40, DisplayMode::short40, 3},
        {0x80, 0x00, DisplayMode::col80, DisplayMode::col80, 2},
        {0xC0, 0x80, DisplayMode::long40, DisplayMode::long40, 3},
        {0x40, 0x80, DisplayMode::col80, DisplayMode::col80, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.tgs) << " " << int(c.pat));
        const uint8_t set_up_tgs = c.before == DisplayMode::col80 ? 0xC0 : 0x00;
        const uint8_t set_up_pat = c.before == DisplayMode::short40 ? 0x80 : 0x00;
        // Reaches the starting mode through the registers instead of assigning it, so the mode and
        // its dot width agree before the change.
        set_registers(set_up_tgs, 0, set_up_pat, 0, 0);
        ASSERT_EQ(ef.display_mode, c.before);
        set_registers(c.tgs, 0, c.pat, 0, 0);
        EXPECT_EQ(ef.display_mode, c.after);
        EXPECT_EQ(ef.dot_width, c.dot_width);
        slot(3);
        // The frame's own dot width follows only when a row is drawn, which is why it is checked
        // after the slot.
        EXPECT_EQ(fb.dot_width, c.dot_width);
    }
}

TEST_F(Ef9345Render, DorPlacesTheVideoMemorySets) {
    struct Case {
        uint8_t dor;
        uint16_t low, high;
    };
    // DOR bits 0-2 place sets 8 and 9 in steps of 2048. Bits 4-5 place set 10 in steps of 4096,
    // with set 11 another 2048 further on. For 0x75 that is 5 * 2048 = 10240 and 3 * 4096 = 12288,
    // and bit 6 does not count.
    const Case cases[] = {{0x00, 0, 0}, {0x07, 14336, 0}, {0x30, 0, 12288}, {0x75, 10240, 12288}};
    for (const Case& c : cases) {
        set_registers(0, 0, 0, c.dor, 0);
        EXPECT_EQ(ef.char_set_table[8].offset, c.low);
        EXPECT_EQ(ef.char_set_table[9].offset, c.low);
        EXPECT_EQ(ef.char_set_table[10].offset, c.high);
        EXPECT_EQ(ef.char_set_table[11].offset, c.high + 2048);
        for (int s = 8; s < 16; ++s) EXPECT_EQ(ef.char_set_table[s].source, GlyphSource::vram);
        // Sets 12 to 15 stay at offset 0 whatever DOR holds.
        for (int s = 12; s < 16; ++s) EXPECT_EQ(ef.char_set_table[s].offset, 0);
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(ef.char_set_table[s].source, GlyphSource::rom);
            EXPECT_EQ(ef.char_set_table[s].offset, 2048 * s);
            EXPECT_EQ(ef.char_set_table[4 + s].source, GlyphSource::accents);
            EXPECT_EQ(ef.char_set_table[4 + s].offset, 2048 * s);
        }
    }
}

// Every set's glyph 0x41 has dots 0-3 set on every row (row 9 dot 7 clear).
struct LongCode : Ef9345Render {
    // The base set-up has to come first, because it clears the video memory that vram_glyph fills.
    // The accented sets are copies of ROM 0x600-0x7FF with marks added, so that range must be
    // written before build_accent_sets is called.
    void SetUp() override {
        Ef9345Render::SetUp();
        for (int b = 0; b < 4; ++b) rom_glyph(b, 0x41, uniform(0x0F));
        for (unsigned i = 0x600; i < 0x800; ++i) ef.char_rom[i] = 0x0F;
        build_accent_sets(ef);
        vram_glyph(14336, 0x41, uniform(0x0F)); // sets 8 and 9 (DOR bits 0-2 = 7)
        vram_glyph(8192, 0x41, uniform(0x0F));  // set 10 (DOR bits 4-5 = 2)
        vram_glyph(10240, 0x41, uniform(0x0F)); // set 11
    }
};

TEST_F(LongCode, AttributesGiveColoursUnderlineFlashConcealAndNegative) {
    struct Case {
        uint8_t b, a, pat;
        int phase;
        int fg, bg;
        bool underline;
    };
    // A 0x52 is foreground 5 on background 2. A bit 7 swaps them, and A bit 3 flashes if PAT bit 6
    // allows it. B bit 2 conceals if PAT bit 3 allows it. B's high nibble is the set number, and
    // sets 1, 5, 7 and 9 are underlined. For A 0xDA in phase 1 the flash first turns 5 on 2 into 2
    // on 2, so the swap has no visible effect. Swapping first would give 5 on 5.
    const Case cases[] = {
        {0x00, 0x52, 0x37, 0, 5, 2, false}, {0x10, 0x52, 0x37, 0, 5, 2, true},
        {0x20, 0x52, 0x37, 0, 5, 2, false}, {0x30, 0x52, 0x37, 0, 5, 2, false},
        {0x40, 0x52, 0x37, 0, 5, 2, false}, {0x50, 0x52, 0x37, 0, 5, 2, true},
        {0x60, 0x52, 0x37, 0, 5, 2, false}, {0x70, 0x52, 0x37, 0, 5, 2, true},
        {0x80, 0x52, 0x37, 0, 5, 2, false}, {0x90, 0x52, 0x37, 0, 5, 2, true},
        {0xA0, 0x52, 0x37, 0, 5, 2, false}, {0xB0, 0x52, 0x37, 0, 5, 2, false},
        {0x00, 0xD2, 0x37, 0, 2, 5, false}, // negative
        {0x00, 0x5A, 0x37, 1, 5, 2, false}, // flash not allowed
        {0x00, 0x5A, 0x77, 1, 2, 2, false}, // flashing, phase 1
        {0x00, 0x5A, 0x77, 0, 5, 2, false}, // flashing, phase 0
        {0x04, 0x52, 0x37, 0, 5, 2, false}, // conceal not allowed
        {0x04, 0x52, 0x3F, 0, 2, 2, false}, // concealed
        {0x00, 0xDA, 0x77, 1, 2, 2, false}, // flash, then swap
        {0x01, 0x52, 0x37, 0, 5, 2, false}, // bit 0, insert: nothing to see when marking
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "B " << int(c.b) << " A " << int(c.a)
                                        << " PAT " << int(c.pat) << " phase " << c.phase);
        set_registers(0, 0, c.pat, 0x27, 0);
        ef.flash_phase = c.phase;
        put_char(4, 10, 0x41, c.b, c.a);
        slot(5);
        EXPECT_EQ(dot40(11, 6, 0, 0), c.fg);
        EXPECT_EQ(dot40(11, 6, 7, 0), c.bg);
        EXPECT_EQ(dot40(11, 6, 7, 9), c.underline ? c.fg : c.bg);
    }
}

// Every combination of negative, flash (showing its off phase), conceal and
// insert, under each insert mode (PAT bits 5-4) with concealing off and on:
// each entry is the colour of the glyph's set dots, then of its clear dots
// (foreground 5, background 2; 0 is black). Concealing comes after negative;
// inlay shows only an inserted character's set dots, boxing only inserted
// characters, the two marking modes everything. The margin stays as it is.
TEST_F(LongCode, InsertModesAndConcealingAfterNegativeTable) {
    struct Row {
        bool negative, flash, conceal, insert;
        // [insert mode 00 inlay, 01 boxing, 10, 11 marking][PAT bit 3 clear, set]
        const char* dots[4][2];
    };
    const Row rows[] = {
        {false, false, false, false, {{"00", "00"}, {"00", "00"}, {"52", "52"}, {"52", "52"}}},
        {false, false, false, true, {{"50", "50"}, {"52", "52"}, {"52", "52"}, {"52", "52"}}},
        {false, false, true, false, {{"00", "00"}, {"00", "00"}, {"52", "22"}, {"52", "22"}}},
        {false, false, true, true, {{"50", "20"}, {"52", "22"}, {"52", "22"}, {"52", "22"}}},
        {false, true, false, false, {{"00", "00"}, {"00", "00"}, {"22", "22"}, {"22", "22"}}},
        {false, true, false, true, {{"20", "20"}, {"22", "22"}, {"22", "22"}, {"22", "22"}}},
        {false, true, true, false, {{"00", "00"}, {"00", "00"}, {"22", "22"}, {"22", "22"}}},
        {false, true, true, true, {{"20", "20"}, {"22", "22"}, {"22", "22"}, {"22", "22"}}},
        {true, false, false, false, {{"00", "00"}, {"00", "00"}, {"25", "25"}, {"25", "25"}}},
        {true, false, false, true, {{"20", "20"}, {"25", "25"}, {"25", "25"}, {"25", "25"}}},
        {true, false, true, false, {{"00", "00"}, {"00", "00"}, {"25", "55"}, {"25", "55"}}},
        {true, false, true, true, {{"20", "50"}, {"25", "55"}, {"25", "55"}, {"25", "55"}}},
        {true, true, false, false, {{"00", "00"}, {"00", "00"}, {"22", "22"}, {"22", "22"}}},
        {true, true, false, true, {{"20", "20"}, {"22", "22"}, {"22", "22"}, {"22", "22"}}},
        {true, true, true, false, {{"00", "00"}, {"00", "00"}, {"22", "22"}, {"22", "22"}}},
        {true, true, true, true, {{"20", "20"}, {"22", "22"}, {"22", "22"}, {"22", "22"}}},
    };
    // Glyph 0x41: dots 0-3 set on even lines, 4-7 on odd ones.
    rom_glyph(0, 0x41, {0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0});
    // One row of the table per column of text row 5, each attribute its own bit.
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        // The sixteen characters sit in columns 0, 2, 4 and so on to 30. B bit 0 is insert and bit
        // 2 conceal, while A bit 3 is flash and bit 7 negative.
        const Row& r = rows[k];
        const auto b = static_cast<uint8_t>((r.conceal ? 0x04 : 0) | (r.insert ? 0x01 : 0));
        const auto a = static_cast<uint8_t>(0x52 | (r.flash ? 0x08 : 0) | (r.negative ? 0x80 : 0));
        put_char(4, static_cast<unsigned>(2 * k), 0x41, b, a);
    }
    ef.flash_phase = 1;
    for (int mode = 0; mode < 4; ++mode) {
        for (int conceal = 0; conceal < 2; ++conceal) {
            // The constant 0x47 shows all text rows and allows flashing, and the insert mode goes
            // to bits 4-5 and concealing to bit 3. Mode 2 with concealing gives 0x47 + 0x20 + 0x08
            // = 0x6F.
            const auto pat = static_cast<uint8_t>(0x47 | mode << 4 | conceal << 3);
            SCOPED_TRACE(testing::Message() << "PAT " << std::hex << int(pat));
            // Margin colour 3 occurs nowhere in the table, so the margin cannot be confused with a
            // character's colours.
            set_registers(0, 0x03, pat, 0, 0);
            slot(5);
            for (std::size_t k = 0; k < std::size(rows); ++k) {
                const Row& r = rows[k];
                SCOPED_TRACE(testing::Message()
                             << "negative " << r.negative << " flash " << r.flash << " conceal "
                             << r.conceal << " insert " << r.insert);
                // Traced for negative with conceal in a marking mode: 5 on 2 becomes 2 on 5, "25".
                // If PAT allows concealing, the set dots then take the background 5, "55". In
                // inlay only set dots show and the rest is black, hence "20" and "50".
                const char* want = r.dots[mode][conceal];
                const int col = 2 * static_cast<int>(k) + 1;
                for (int line = 0; line < 10; ++line) {
                    for (int dot = 0; dot < 8; ++dot) {
                        // Matches the glyph written above: dots 0-3 are set on even lines and dots
                        // 4-7 on odd ones.
                        const bool set = (line % 2 == 0) == (dot < 4);
                        ASSERT_EQ(dot40(col, 6, dot, line), want[set ? 0 : 1] - '0')
                            << "line " << line << " dot " << dot;
                    }
                }
            }
            EXPECT_TRUE(cell_is(0, 6, 3) && cell_is(41, 6, 3)); // the margin
        }
    }
}

TEST_F(LongCode, DoubleWidthRepeatsTheLeftCharacterInTheNextColumn) {
    rom_glyph(0, 0x42, uniform(0x81));
    put_char(4, 5, 0x42, 0x08, 0x52);
    put_char(4, 6, 0x41, 0x00, 0x34); // hidden by the right half
    put_char(4, 7, 0x41, 0x00, 0x34);
    slot(5);
    for (int line = 0; line < 10; ++line) {
        // Each half doubles four dots of the glyph 0x81. The left cell takes dots 0-3, so dot 0
        // becomes dots 0 and 1. The right cell takes dots 4-7, so dot 7 becomes dots 6 and 7.
        EXPECT_EQ(line_bits40(6, 6, line, 5), 0x03u) << line; // dots 0, 1 from dot 0
        EXPECT_EQ(line_bits40(7, 6, line, 5), 0xC0u) << line; // dots 6, 7 from dot 7
        EXPECT_EQ(line_bits40(8, 6, line, 3), 0x0Fu) << line; // column 7 as stored
    }
    // The marks are 5 for a left half, 10 for a right half and 0 for normal size. The mark at
    // column 6 is what replaces the character stored there.
    EXPECT_EQ(ef.double_size[5], 5);
    EXPECT_EQ(ef.double_size[6], 10);
    EXPECT_EQ(ef.double_size[7], 0);
}

TEST_F(LongCode, DoubleHeightShowsTheBottomHalfOfTheNextRowsOwnCharacter) {
    const std::array<uint8_t, 10> upper = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::array<uint8_t, 10> lower = {0x81, 0x82, 0x83, 0x84, 0x85,
                                           0x86, 0x87, 0x88, 0x89, 0x8A};
    rom_glyph(0, 0x42, upper);
    rom_glyph(0, 0x43, lower);
    put_char(9, 3, 0x42, 0x02, 0x70);  // text row 10
    put_char(10, 3, 0x43, 0x00, 0x70); // text row 11
    put_char(11, 3, 0x43, 0x00, 0x70); // text row 12
    // The rows must be drawn in this order: slot 10 leaves the mark that makes slot 11 draw a
    // lower half, and slot 11 has to use it up so that slot 12 is normal again.
    slot(10);
    slot(11);
    slot(12);
    for (int line = 0; line < 10; ++line) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line_bits40(4, 11, line, 7), upper[line / 2]);
        EXPECT_EQ(line_bits40(4, 12, line, 7), lower[line < 9 ? 5 + line / 2 : 9]);
        EXPECT_EQ(line_bits40(4, 13, line, 7), lower[line]);
    }
}

TEST_F(LongCode, DoubleHeightAndWidthFillsFourCells) {
    const std::array<uint8_t, 10> top = {0x11, 0x12, 0x14, 0x18, 0x21,
                                         0x22, 0x24, 0x28, 0x41, 0x42};
    const std::array<uint8_t, 10> next_row = {0x90, 0xA0, 0xC0, 0x81, 0x82,
                                              0x84, 0x88, 0x90, 0xA0, 0xC0};
    rom_glyph(0, 0x44, top);
    rom_glyph(0, 0x45, next_row);
    put_char(9, 3, 0x44, 0x0A, 0x70);
    put_char(9, 4, 0x41, 0x00, 0x10);
    put_char(10, 3, 0x45, 0x00, 0x70);
    put_char(10, 4, 0x41, 0x00, 0x10);
    slot(10);
    // A character doubled both ways uses the marks 1 and 2 for its upper left and right quarters,
    // then 4 and 8 for the lower ones. The lower marks follow from the upper ones alone, since the
    // character in row 10 has no size bits of its own.
    EXPECT_EQ(ef.double_size[3], 1);
    EXPECT_EQ(ef.double_size[4], 2);
    slot(11);
    EXPECT_EQ(ef.double_size[3], 4);
    EXPECT_EQ(ef.double_size[4], 8);
    // Builds the expected dots of one half of a line: base 0 doubles source dots 0-3, base 4
    // doubles source dots 4-7. For 0x12, dots 1 and 4, the left half is 0x0C and the right half
    // 0x03.
    auto widen = [](uint8_t row, int base) {
        unsigned out = 0;
        for (int x = 0; x < 8; ++x) {
            const int from = base == 0 ? x / 2 : (x < 7 ? 4 + x / 2 : 7);
            if (row & (1u << from)) out |= 1u << x;
        }
        return out;
    };
    for (int line = 0; line < 10; ++line) {
        SCOPED_TRACE(line);
        const uint8_t t = top[line / 2];
        const uint8_t b = next_row[line < 9 ? 5 + line / 2 : 9];
        EXPECT_EQ(line_bits40(4, 11, line, 7), widen(t, 0));
        EXPECT_EQ(line_bits40(5, 11, line, 7), widen(t, 4));
        EXPECT_EQ(line_bits40(4, 12, line, 7), widen(b, 0));
        EXPECT_EQ(line_bits40(5, 12, line, 7), widen(b, 4));
    }
    // Once the lower half is drawn the marks return to 0, so the next row starts at normal size.
    slot(12);
    EXPECT_EQ(ef.double_size[3], 0);
    EXPECT_EQ(ef.double_size[4], 0);
}

TEST_F(LongCode, DoubleHeightCarriesFromRowTwentyFourToTheServiceRow) {
    const std::array<uint8_t, 10> glyph = {1, 2, 4, 8, 16, 32, 64, 128, 3, 6};
    rom_glyph(0, 0x46, glyph);
    put_char(23, 0, 0x41, 0x02, 0x70); // text row 24, double height
    put_char(0, 0, 0x46, 0x00, 0x70);  // service row (physical row 0)
    slot(24);
    // The service row is drawn after row 24, as when one frame follows another, and the column
    // marks are not cleared in between. Mark 12 is the lower half of a character with double
    // height only.
    slot(0);
    EXPECT_EQ(ef.double_size[0], 12);
    for (int line = 0; line < 10; ++line) {
        EXPECT_EQ(line_bits40(1, 1, line, 7), glyph[line < 9 ? 5 + line / 2 : 9]) << line;
    }
}

TEST_F(Ef9345Render, QuadrichromeCharactersTakeFourColoursFromA) {
    std::array<uint8_t, 10> rows{};
    for (int s = 0; s < 10; ++s) rows[s] = static_cast<uint8_t>(0xE4 ^ (s * 0x11));
    struct Case {
        uint8_t b, a;
        int block;
        std::array<int, 4> colours;
        int half; // 0 whole glyph, 1 upper half doubled, 2 lower half doubled
    };
    // The set bits of A, from the lowest up, name the colours, and 7 fills the places left over:
    // 0x26 has bits 1, 2 and 5, giving 1, 2, 5, 7. B's two top bits mark the character as
    // quadrichrome, and bits 5, 3 and 4 weigh 4, 2 and 1 in the block number. B bit 1 doubles the
    // height, and bit 2 then picks the lower half.
    const Case cases[] = {
        {0xC0, 0x26, 0, {1, 2, 5, 7}, 0}, {0xE0, 0x26, 4, {1, 2, 5, 7}, 0},
        {0xC8, 0x26, 2, {1, 2, 5, 7}, 0}, {0xD0, 0x26, 1, {1, 2, 5, 7}, 0},
        {0xF8, 0x26, 7, {1, 2, 5, 7}, 0}, {0xC0, 0x01, 0, {0, 7, 7, 7}, 0},
        {0xC0, 0xF0, 0, {4, 5, 6, 7}, 0}, {0xC0, 0x00, 0, {7, 7, 7, 7}, 0},
        {0xC2, 0x8B, 0, {0, 1, 3, 7}, 1}, {0xC6, 0x8B, 0, {0, 1, 3, 7}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "B " << int(c.b) << " A " << int(c.a));
        ef.vram.fill(0);
        vram_glyph(2048u * c.block, 0x05, rows);
        put_char(9, 12, 0x05, c.b, c.a);
        ef.double_size[12] = 3; // a double-height character above is cancelled
        // MAT 0x40 switches the cursor on and the main pointer is set to this very cell, so a
        // cursor that touched quadrichrome characters would change the colours below.
        set_registers(0, 0x40, 0x07, 0, 0);
        ef.R[6] = 9; // the cursor does not apply
        ef.R[7] = 12;
        slot(10);
        EXPECT_EQ(ef.double_size[12], 0);
        for (int line = 0; line < 10; ++line) {
            int source = line;
            if (c.half == 1) source = line / 2;
            if (c.half == 2) source = 5 + line / 2;
            for (int q = 0; q < 4; ++q) {
                const int want = c.colours[(rows[source] >> (2 * q)) & 3];
                ASSERT_EQ(dot40(13, 11, 2 * q, line), want) << "line " << line << " q " << q;
                ASSERT_EQ(dot40(13, 11, 2 * q + 1, line), want) << "line " << line << " q " << q;
            }
        }
    }
}

struct ShortCode : Ef9345Render {
    void SetUp() override {
        Ef9345Render::SetUp();
        rom_glyph(0, 0x41, uniform(0x0F));
        rom_glyph(0, 0x7F, uniform(0x18));
        rom_glyph(2, 0x41, uniform(0xF0));
        vram_glyph(14336, 0x41, uniform(0x3C)); // set 8 (DOR bits 0-2 = 7)
        vram_glyph(8192, 0x41, uniform(0xC3));  // set 10 (DOR bits 4-5 = 2)
        set_registers(0, 0, 0xCF, 0x27, 0);     // short code, flash and conceal allowed
    }
    // In the short code a character is two bytes: p holds the attributes and k the code. They go
    // to the first two planes, and the third is left at 0.
    void put(unsigned y, unsigned c, uint8_t p, uint8_t k) { put_char(y, c, p, k, 0); }
};

TEST_F(ShortCode, SetComesFromCodeAndAttributeTopBits) {
    struct Case {
        uint8_t p, k;
        unsigned glyph;
    };
    // Bit 7 of k selects between the ROM and video memory sets, and bit 7 of p the second set of
    // each pair, so the four combinations give sets 0, 2, 8 and 10. The last case changes a
    // background bit of p and must stay in set 2.
    const Case cases[] = {{0x07, 0x41, 0x0F},
                          {0x87, 0x41, 0xF0},
                          {0x07, 0xC1, 0x3C},
                          {0x87, 0xC1, 0xC3},
                          {0x97, 0x41, 0xF0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.p) << " " << int(c.k));
        put(4, 0, c.p, c.k);
        slot(5);
        EXPECT_EQ(line_bits40(1, 6, 3, 7), c.glyph);
    }
}

TEST_F(ShortCode, SerialAttributesRunAlongTheRowAndRestartAtColumnZero) {
    put(4, 0, 0xA1, 0x41); // set 2, fg 1 on 2, latches background 2
    put(4, 1, 0x03, 0x41); // fg 3 on the latched 2
    put(4, 2, 0x43, 0x41); // negative
    put(4, 3, 0x04, 0x84); // delimiter: underline from here
    put(4, 4, 0x05, 0x41);
    put(4, 5, 0x05, 0x80); // delimiter: underline off
    put(4, 6, 0x05, 0x41);
    put(4, 7, 0x06, 0x81); // delimiter: conceal from here
    put(4, 8, 0x06, 0x41);
    put(4, 9, 0x80, 0x80);  // delimiter, background 0 latched, conceal off
    put(4, 10, 0x0E, 0x41); // flashing
    put(5, 0, 0x05, 0x41);  // next row: nothing carried over
    // Phase 1 hides flashing characters, which makes the attribute of column 10 visible.
    ef.flash_phase = 1;
    slot(5);
    slot(6);
    struct Expect {
        int col, row;
        int fg, bg;
        unsigned glyph;
        bool underline;
    };
    // The second number in each entry is the grid row: 6 for the first row and 7 for the one
    // after. Delimiters show glyph 0x7F, 0x18, already with the attribute they switch, so column 3
    // is underlined itself. In column 2 negative turns 3 on 2 into 2 on 3. In column 10 the flash
    // puts the foreground on the background 0 that column 9 latched.
    const Expect expected[] = {
        {0, 6, 1, 2, 0xF0, false}, {1, 6, 3, 2, 0x0F, false},  {2, 6, 2, 3, 0x0F, false},
        {3, 6, 4, 2, 0x18, true},  {4, 6, 5, 2, 0x0F, true},   {5, 6, 5, 2, 0x18, false},
        {6, 6, 5, 2, 0x0F, false}, {7, 6, 2, 2, 0x18, false},  {8, 6, 2, 2, 0x0F, false},
        {9, 6, 0, 0, 0x18, false}, {10, 6, 0, 0, 0x0F, false}, {0, 7, 5, 0, 0x0F, false},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(testing::Message() << "column " << e.col << " grid row " << e.row);
        for (int d = 0; d < 8; ++d) {
            const bool on = (e.glyph >> d) & 1;
            EXPECT_EQ(dot40(e.col + 1, e.row, d, 4), on ? e.fg : e.bg) << d;
            EXPECT_EQ(dot40(e.col + 1, e.row, d, 9), (on || e.underline) ? e.fg : e.bg) << d;
        }
    }
}

TEST_F(ShortCode, AttributeBitsAskForDoubleSizeOnlyWithBit7Clear) {
    rom_glyph(0, 0x42, uniform(0x81));
    put(4, 12, 0x25, 0x42); // double width
    put(4, 13, 0x06, 0x41);
    put(4, 20, 0xA5, 0x42); // bit 7 set: bit 5 is a background colour bit
    slot(5);
    EXPECT_EQ(ef.double_size[12], 5);
    EXPECT_EQ(ef.double_size[13], 10);
    EXPECT_EQ(ef.double_size[20], 0);
    EXPECT_EQ(line_bits40(14, 6, 0, 5), 0xC0u);
    put(5, 12, 0x15, 0x42); // double height
    // Double height is p bit 4 and leaves mark 3, the upper half. The width marks of the row
    // before do not carry over.
    slot(6);
    EXPECT_EQ(ef.double_size[12], 3);
}

TEST_F(LongCode, CursorFollowsTheMainPointerAndMatBits) {
    struct Case {
        uint8_t mat;
        int phase;
        uint8_t r6;
        unsigned y; // physical row holding the character
        int fg, bg;
        bool underline;
    };
    // MAT bit 6 switches the cursor on, bit 4 chooses an underline instead of complemented
    // colours, and bit 5 makes it show only in phase 1. Complementing takes each colour from 7, so
    // 3 on 1 becomes 4 on 6. In the last case row bit 5 of R6 points 0x2000 beyond the page shown,
    // so no cursor appears although the row number is 9.
    const Case cases[] = {
        {0x00, 0, 9, 9, 3, 1, false},    {0x30, 1, 9, 9, 3, 1, false},
        {0x40, 0, 9, 9, 4, 6, false},    {0x50, 0, 9, 9, 3, 1, true},
        {0x60, 0, 9, 9, 3, 1, false},    {0x60, 1, 9, 9, 4, 6, false},
        {0x70, 0, 9, 9, 3, 1, false},    {0x70, 1, 9, 9, 3, 1, true},
        {0x40, 0, 3, 1, 4, 6, false}, // rows 0-7 fold onto 0 and 1
        {0x40, 0, 0x29, 9, 3, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "MAT " << int(c.mat) << " R6 " << int(c.r6)
                                        << std::dec << " phase " << c.phase);
        // Clearing video memory does not touch glyph 0x41, which is read from the ROM here because
        // B is 0.
        ef.vram.fill(0);
        put_char(c.y, 12, 0x41, 0x00, 0x31);
        put_char(c.y, 13, 0x41, 0x00, 0x31);
        set_registers(0, c.mat, 0x37, 0, 0);
        ef.flash_phase = c.phase;
        ef.R[6] = c.r6;
        ef.R[7] = 0xC0 | 12; // column bits only
        const int text_row = static_cast<int>(c.y) + 1;
        slot(text_row);
        EXPECT_EQ(dot40(13, text_row + 1, 0, 0), c.fg);
        EXPECT_EQ(dot40(13, text_row + 1, 7, 0), c.bg);
        EXPECT_EQ(dot40(13, text_row + 1, 7, 9), c.underline ? c.fg : c.bg);
        EXPECT_EQ(dot40(14, text_row + 1, 0, 0), 3); // the neighbour is untouched
        EXPECT_EQ(dot40(14, text_row + 1, 7, 0), 1);
    }
}

TEST_F(LongCode, PlainColoursDrawWhiteOnBlack) {
    put_char(4, 2, 0x41, 0x00, 0x52);
    put_char(4, 3, 0x05, 0xC0, 0x26); // quadrichrome: unaffected
    vram_glyph(0, 0x05, uniform(0xFF));
    display.plain_colours = true;
    slot(5);
    EXPECT_EQ(dot40(3, 6, 0, 0), 7);
    EXPECT_EQ(dot40(3, 6, 7, 0), 0);
    EXPECT_EQ(dot40(4, 6, 0, 0), 7); // fourth colour of A 0x26 is 7 anyway
    ef.vram.fill(0);
    // The first pass alone cannot tell plain white from the character's own fourth colour, as both
    // are 7. With an empty glyph the dots take the first colour of A 0x26, which is 1, and so
    // prove that the colours were kept.
    vram_glyph(0, 0x05, uniform(0x00));
    put_char(4, 3, 0x05, 0xC0, 0x26);
    slot(5);
    EXPECT_EQ(dot40(4, 6, 0, 0), 1);

    // The short code still latches its background.
    set_registers(0, 0, 0x87, 0, 0);
    put_char(4, 0, 0xA1, 0x41, 0);
    put_char(4, 1, 0x03, 0x41, 0);
    slot(5);
    // Plain colours change only what is drawn. The 0xA1 still latches background 2, so the serial
    // attributes are right again as soon as the option is turned off, while the character after it
    // is drawn white on black.
    EXPECT_EQ(ef.latched_background, 2);
    EXPECT_EQ(dot40(2, 6, 0, 0), 7);
    EXPECT_EQ(dot40(2, 6, 7, 0), 0);
}

struct EightyColumns : Ef9345Render {
    // In 80 columns DOR no longer only places character sets: its low three bits are colour A and
    // bits 4-6 colour B, so 0x52 gives 2 and 5. Glyphs are six dots wide, 0x07 being the left half
    // and 0x38 the right.
    void SetUp() override {
        Ef9345Render::SetUp();
        rom_glyph(0, 0x41, uniform(0x07));
        rom_glyph(0, 0x42, uniform(0x38));
        set_registers(0xC0, 0x01, 0x47, 0x52, 0); // colour A 2, colour B 5, background 1
    }
};

TEST_F(EightyColumns, TwoCharactersShareEachColumn) {
    // The first and second bytes are the two character codes, and the third holds their
    // attributes, the high nibble for the first. Nibble bit 0 chooses colour B, so 0x10 draws the
    // first character in 5 and the second in 2. Column c becomes cells 2c + 2 and 2c + 3, here 10
    // and 11.
    put_char(4, 4, 0x41, 0x42, 0x10); // first: colour B; second: colour A
    put_char(4, 39, 0x42, 0x41, 0x00);
    slot(5);
    EXPECT_EQ(fb.dot_width, 2);
    for (int line = 0; line < 10; ++line) {
        EXPECT_EQ(line_bits80(10, 6, line, 5), 0x07u);
        EXPECT_EQ(line_bits80(11, 6, line, 2), 0x38u);
        EXPECT_EQ(line_bits80(80, 6, line, 2), 0x38u); // last column ends at pixel 983
        EXPECT_EQ(line_bits80(81, 6, line, 2), 0x07u);
    }
    // Margins stay one 40-column cell (24 pixels) wide.
    for (int x : {0, 23, 984, 1007}) EXPECT_EQ(fb.at(x, 65), ef.palette[1]) << x;
    EXPECT_EQ(fb.at(24, 60), ef.palette[1]);  // column 0 holds code 0: empty glyph
    EXPECT_EQ(fb.at(120, 60), ef.palette[5]); // column 4, first character, dot 0
}

TEST_F(EightyColumns, AttributeBitsAndMosaics) {
    struct Case {
        uint8_t k;
        uint8_t attr;
        int phase;
        std::array<unsigned, 10> fg_bits; // dots in the foreground colour
        int fg;
    };
    const Case cases[] = {
        {0x41, 0x0, 0, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, 2},
        {0x41, 0x1, 0, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, 5},
        {0x41, 0x2, 0, {7, 7, 7, 7, 7, 7, 7, 7, 7, 0x3F}, 2}, // underline
        {0x41, 0x8, 0, {0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38}, 2},
        {0x41, 0x4, 0, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, 2},
        {0x41, 0x4, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2}, // flashing, phase 1
        {0xA5, 0xA, 1, {7, 7, 7, 7, 0x38, 0x38, 0x38, 0x38, 0x38, 0x38}, 2},
        {0xC2, 0x5, 1, {0x38, 0x38, 0, 0, 0, 0, 7, 7, 7, 7}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << int(c.k) << " attr " << int(c.attr) << " phase " << c.phase);
        put_char(4, 7, c.k, 0x00, static_cast<uint8_t>(c.attr << 4));
        ef.flash_phase = c.phase;
        slot(5);
        for (int line = 0; line < 10; ++line) {
            EXPECT_EQ(line_bits80(16, 6, line, c.fg), c.fg_bits[line]) << line;
            // The remaining dots must all be background 1, so a dot of some third colour fails
            // here even if the foreground mask is right.
            EXPECT_EQ(line_bits80(16, 6, line, 1), 0x3Fu & ~c.fg_bits[line]) << line;
        }
    }
}

TEST_F(Ef9345Render, AccentedSetsCopyLowerCaseGlyphsAndAddMarks) {
    // The copied bytes keep only bits 0 and 6, which none of the marks use, so the copy and the
    // mark can be told apart in the result.
    for (unsigned i = 0; i < 0x200; ++i) ef.char_rom[0x600 + i] = static_cast<uint8_t>(i & 0x41);
    ef.char_rom[0x5FF] = 0xFF; // outside the copied range
    build_accent_sets(ef);
    struct Marks {
        uint8_t row1, row2, row8, row9;
    };
    const Marks marks[16] = {
        {0, 0, 0, 0}, {0x1C, 0, 0, 0}, {0x10, 0x08, 0, 0}, {0x04, 0x08, 0, 0},
        {0, 0, 0, 0}, {0x1C, 0, 0, 0}, {0x10, 0x08, 0, 0}, {0x04, 0x08, 0, 0},
        {0, 0, 0, 0}, {0x08, 0, 0, 0}, {0x14, 0, 0, 0},    {0, 0, 0x08, 0x04},
        {0, 0, 0, 0}, {0x08, 0, 0, 0}, {0x14, 0, 0, 0},    {0, 0, 0x08, 0x04},
    };
    for (unsigned chunk = 0; chunk < 16; ++chunk) {
        for (unsigned i = 0; i < 512; ++i) {
            // Within a 64-byte group four bytes belong to each glyph row, so byte 70 of a chunk is
            // row (70 % 64) / 4 = 1. The mark goes to all four glyphs of the group.
            const unsigned row = (i % 64) / 4;
            uint8_t mark = 0;
            if (row == 1) mark = marks[chunk].row1;
            if (row == 2) mark = marks[chunk].row2;
            if (row == 8) mark = marks[chunk].row8;
            if (row == 9) mark = marks[chunk].row9;
            ASSERT_EQ(ef.accent_sets[512 * chunk + i], (i & 0x41) | mark)
                << "chunk " << chunk << " byte " << i;
        }
    }
    // Set 6 (accented set 2), code 0x45: chunk 10, glyph 0x65, acute-like mark.
    for (unsigned i = 0x600; i < 0x800; ++i) ef.char_rom[i] = 0;
    build_accent_sets(ef);
    put_char(4, 0, 0x45, 0x60, 0x70);
    slot(5);
    EXPECT_EQ(line_bits40(1, 6, 1, 7), 0x14u);
    EXPECT_EQ(line_bits40(1, 6, 0, 7), 0x00u);
}

TEST_F(Ef9345Render, PaletteHoldsEightColoursTwice) {
    // The filler makes an entry that build_palette skips stand out.
    ef.palette.fill(0xDEADBEEF);
    build_palette(ef);
    // The three bits of a colour number each switch one full byte of the pixel: bit 0 the 0xFF0000
    // part, bit 1 0x00FF00 and bit 2 0x0000FF. Colour 5 is thus 0xFF00FF.
    const uint32_t expected[8] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00,
                                  0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    for (int n = 0; n < 16; ++n) EXPECT_EQ(ef.palette[n], expected[n % 8]) << n;
}

TEST_F(Ef9345Render, FlashPhaseToggles) {
    EXPECT_EQ(Ef9345State{}.flash_phase, 0);
    ef.flash_phase = 0;
    toggle_flash(ef);
    EXPECT_EQ(ef.flash_phase, 1);
    toggle_flash(ef);
    EXPECT_EQ(ef.flash_phase, 0);
    ef_reset(ef);
    toggle_flash(ef);
    ef_reset(ef); // the reset leaves the phase alone
    EXPECT_EQ(ef.flash_phase, 1);
}

TEST_F(Ef9345Render, PutCellIgnoresCellsOutsideTheGrid) {
    // The arrays hold a whole cell, 8 by 10 dots for 40 columns and 6 by 10 for 80, all in colour
    // 6.
    std::array<uint8_t, 80> dots40{};
    std::array<uint8_t, 60> dots80{};
    dots40.fill(6);
    dots80.fill(6);
    std::fill(fb.pixels.begin(), fb.pixels.end(), 0x123456u);
    // The grid is 42 by 27 cells in 40 columns and 84 by 27 in 80, so 42, 84 and 27 are the first
    // positions outside it.
    put_cell40(ef, display, dots40, 42, 0);
    put_cell40(ef, display, dots40, -1, 0);
    put_cell40(ef, display, dots40, 0, 27);
    put_cell80(ef, display, dots80, 84, 0);
    put_cell80(ef, display, dots80, 0, -1);
    EXPECT_EQ(std::count(fb.pixels.begin(), fb.pixels.end(), 0x123456u),
              static_cast<std::ptrdiff_t>(FrameBuffer::pixel_count));
    put_cell40(ef, display, dots40, 41, 26);
    put_cell80(ef, display, dots80, 0, 0);
    // The last cell ends at x = 41 * 24 + 23 = 1007 and y = 26 * 10 + 9 = 269. The narrow cell
    // ends at x = 11, and pixel 12 shows that it does not spill over.
    EXPECT_EQ(fb.at(1007, 269), ef.palette[6]);
    EXPECT_EQ(fb.at(11, 9), ef.palette[6]);
    EXPECT_EQ(fb.at(12, 9), 0x123456u);
}

// The real character ROM: set 1 is set 0 underlined.
TEST_F(Ef9345Render, RealCharacterRomBlockOneCopiesBlockZero) {
    const std::string path = std::string(TAVRIL_SHARED_DIR) + "/roms/charset.rom";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // Without the ROM file the test is skipped and not failed, so the other tests can run on a
    // machine that does not have it.
    if (!f) GTEST_SKIP() << "character ROM not found at " << path;
    const std::size_t got = std::fread(ef.char_rom.data(), 1, ef.char_rom.size(), f);
    // The file is closed before the length is asserted, because a failed ASSERT leaves the
    // function at once.
    std::fclose(f);
    ASSERT_EQ(got, ef.char_rom.size()) << path << " is shorter than 8 192 bytes";
    EXPECT_TRUE(
        std::equal(ef.char_rom.begin(), ef.char_rom.begin() + 2048, ef.char_rom.begin() + 2048));
    // Physical row 4 shows codes 0x41 to 0x68 from set 0, and row 5 the same codes from set 1,
    // chosen by B 0x10.
    for (unsigned c = 0; c < 40; ++c) put_char(4, c, static_cast<uint8_t>(0x41 + c), 0x00, 0x70);
    for (unsigned c = 0; c < 40; ++c) put_char(5, c, static_cast<uint8_t>(0x41 + c), 0x10, 0x70);
    slot(5);
    slot(6);
    for (int col = 1; col <= 40; ++col) {
        for (int line = 0; line < 9; ++line) {
            ASSERT_EQ(line_bits40(col, 6, line, 7), line_bits40(col, 7, line, 7)) << col;
        }
        EXPECT_EQ(line_bits40(col, 7, 9, 7), 0xFFu);
    }
}

} // namespace
