// The text read back from video memory, as the renderer would show it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "video/screen_text.h"

namespace {

struct ScreenTextTest : ::testing::Test {
    std::unique_ptr<Ef9345State> ef = std::make_unique<Ef9345State>();

    void SetUp() override {
        ef_reset(*ef);
        ef->vram.fill(0);
        ef->PAT = 0x37; // service row and all 24 rows shown, active-area marking
        ef->ROR = 0x08; // row 1 shows physical row 8
        recompute_display_state(*ef);
    }
    // Writes the three bytes of a cell of text row r (physical row r + 7).
    void cell(int r, int c, uint8_t b1, uint8_t b2, uint8_t b3 = 0x70) {
        const int offset = 64 * (r + 7) + c;
        ef->vram[static_cast<std::size_t>(offset)] = b1;
        ef->vram[static_cast<std::size_t>(offset + 0x800)] = b2;
        ef->vram[static_cast<std::size_t>(offset + 0x1000)] = b3;
    }
    void text(int r, int c, const std::string& s, uint8_t b2 = 0) {
        for (char ch : s) cell(r, c++, static_cast<uint8_t>(ch), b2);
    }
};

TEST_F(ScreenTextTest, LongCodeLettersAccentsAndGraphics) {
    text(1, 0, "Ok!");
    cell(2, 0, 0x12, 0x00); // the BASIC set's e acute
    cell(2, 1, 0x23, 0x40); // accented set 0: glyph 0x63, a 'c' without its accent
    cell(2, 2, 0x41, 0x20); // a graphic set
    cell(2, 3, 0x41, 0xC0); // quadrichrome
    cell(2, 4, 0x01, 0x00); // a control code
    cell(2, 5, 0x58, 0x00);
    EXPECT_EQ(ef_row_text(*ef, 1), "Ok!");
    EXPECT_EQ(ef_row_text(*ef, 2), "éc##ÂX");
    EXPECT_EQ(ef_row_text(*ef, 3), "");
}

TEST_F(ScreenTextTest, DoubleWidthShowsEachCharacterOnceAndHiddenRowsAreEmpty) {
    // Double height and width: BASIC writes each letter in both halves.
    text(1, 0, "VVGG", 0x0A);
    text(1, 4, " v");
    text(2, 0, "1234");
    EXPECT_EQ(ef_row_text(*ef, 1), "VG v");
    // The row below shows the lower halves of its own letters 1 and 3.
    EXPECT_EQ(ef_row_text(*ef, 2), "13");
    ef->PAT = 0x35; // rows 1-11 hidden
    EXPECT_EQ(ef_row_text(*ef, 1), "");
    const std::string screen = ef_screen_text(*ef);
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 25);
}

TEST_F(ScreenTextTest, CharactersInTheirBackgroundColourReadAsSpaces) {
    text(1, 0, "AB");
    cell(1, 2, 'C', 0x00, 0x44); // blue on blue
    cell(1, 3, 'D', 0x04);       // concealed
    text(1, 4, "E");
    cell(1, 5, 'F', 0x05, 0xF0); // inserted, negative black on white; concealed, all white
    cell(1, 6, 'G', 0x01);       // inserted, white on black
    cell(1, 7, 'H', 0x01, 0x07); // inserted, black on white
    EXPECT_EQ(ef_row_text(*ef, 1), "AB DEFGH"); // concealing is off
    ef->PAT = 0x3F;
    EXPECT_EQ(ef_row_text(*ef, 1), "AB  E GH");
    ef->PAT = 0x17; // boxing: only the inserted characters show
    EXPECT_EQ(ef_row_text(*ef, 1), "     FGH");
    ef->PAT = 0x07; // inlay: only the set dots of inserted ones, black elsewhere
    EXPECT_EQ(ef_row_text(*ef, 1), "      G");
}

TEST_F(ScreenTextTest, DoubleSizeStatesFollowTheRenderer) {
    // A hidden row does not carry the states on, quadrichrome clears them, and
    // the service row takes them from the rows drawn last (row 24).
    cell(1, 4, 'A', 0x0A);
    cell(2, 4, 0x41, 0xC0, 0x0F);
    cell(2, 5, 0x41, 0xC0, 0x0F);
    EXPECT_EQ(ef_row_text(*ef, 2), "    ##");
    ef->PAT = 0x35; // rows 1-11 hidden: row 12 starts from the service row's states
    cell(12, 5, 'X', 0x00);
    cell(12, 6, 'Y', 0x00);
    EXPECT_EQ(ef_row_text(*ef, 12), "     XY");
    ef->double_size[5] = 1; // as left by a double-size character in row 24
    cell(-7, 5, 'S', 0x00); // text row -7 is physical row 0, which the service row shows
    cell(-7, 6, 'T', 0x00);
    // Column 5 shows the lower half of its S, and column 6 repeats column 5.
    EXPECT_EQ(ef_row_text(*ef, 0), "     SS");
}

TEST_F(ScreenTextTest, ShortCodeAnd80Columns) {
    ef->PAT = 0x87;
    recompute_display_state(*ef);
    ASSERT_EQ(ef->display_mode, DisplayMode::short40);
    cell(1, 0, 0xE6, 0x80); // a delimiter in the background colour: cyan on cyan
    cell(1, 1, 0x00, 'H');  // black on the latched cyan
    cell(1, 2, 0x00, 'i');
    cell(1, 3, 0x87, 'x');  // set 2: graphic, white on black
    cell(1, 4, 0x97, 0x80); // a visible delimiter: a full block, white on red
    for (int c = 5; c < 40; ++c) cell(1, c, 0x00, ' ');
    EXPECT_EQ(ef_row_text(*ef, 1), " Hi##");
    ef->PAT = 0x07;
    ef->TGS = 0xC0;
    ef->DOR = 0x07;
    recompute_display_state(*ef);
    ASSERT_EQ(ef->display_mode, DisplayMode::col80);
    for (int c = 0; c < 40; ++c) cell(1, c, ' ', ' ', 0x00);
    cell(1, 0, 'a', 'b', 0x00);
    cell(1, 1, 0x81, 'c', 0x00);
    EXPECT_EQ(ef_row_text(*ef, 1), "ab#c");
}

} // namespace
