// EF9345 row renderer: the three display modes, double size, quadrichrome
// characters, cursor, flash and margins, drawn one text row per row slot from
// the chip (Ef9345State) into the frame buffer of an Ef9345Renderer, which
// also keeps what it knows of that frame buffer's pixels so as not to draw
// them again.
//
// The renderer holds nothing the chip's picture is made from but its one
// setting, plain_colours: its caches may be forgotten at any time
// (ef_invalidate_slots), and a renderer that knows nothing yet, given the
// same chip state and setting, draws the same picture.
#pragma once

#include "video/ef9345.h"
#include "video/framebuffer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// Everything a text row slot reads, packed into 64-bit words, and what it
// leaves behind: a slot whose inputs equal those of its last drawing need not
// draw again, the frame buffer already holds its pixels. The palette is not
// in the key: a change of it forgets every slot (see EfCellShadow).
inline constexpr std::size_t ef_slot_key_words = 23;

struct EfSlotCache {
    bool valid = false;
    std::array<uint64_t, ef_slot_key_words> key{};
    std::array<int, 40> double_size_out{};
    uint8_t latched_background_out = 0;
    bool serial_conceal_out = false;
    bool serial_underline_out = false;
};

// What one cell of the frame buffer shows, as the few inputs its dots are
// made from: its ten glyph rows as shown (underline and double size done)
// and their two colours, or one colour all over, or the rows and four
// colours of a quadrichrome character; the kind in the top byte of hi,
// 0: nothing known.
struct EfCellKey {
    uint64_t lo = 0;
    uint64_t hi = 0;
    bool operator==(const EfCellKey&) const = default;
};

// What the cell writers last put into each cell of the renderer's frame
// buffer, under one palette: a cell asked to show the same again is left as
// it is. An 80-column cell covers half a 40-column one, so writing either kind
// forgets the other kind's cells beneath. Cells written from given colour
// numbers (put_cell40, put_cell80) keep those in dots40 / dots80. Another
// palette starts it afresh, and forgets the row slots too.
inline constexpr int ef_cells40 = 42 * 27;
inline constexpr int ef_cells80 = 84 * 27;

struct EfCellShadow {
    bool known = false; // false: nothing known, the keys below are not looked at
    std::array<uint32_t, 8> palette{};
    std::array<EfCellKey, ef_cells40> key40{};
    std::array<std::array<uint8_t, 80>, ef_cells40> dots40{};
    std::array<EfCellKey, ef_cells80> key80{};
    std::array<std::array<uint8_t, 60>, ef_cells80> dots80{};
};

// The text rows that the frame buffer has not taken yet: with
// EfDrawing::when_asked a row slot leaves its row here, and it reaches the
// frame buffer only at ef_draw_pending, so that a row drawn again before
// anyone looks only replaces what it left. columns[s] is 40 or 80 for text
// row s when it waits, 0 when nothing does. A row waits as its slot key
// (keys[s], from_key[s]) when its glyphs come from the character ROM, which
// the key and the ROM then fully give; else as its cells (cells[s][0-39] or
// [0-79]), worked out at its slot from the video memory of then.
struct EfPendingRows {
    std::array<std::array<EfCellKey, 80>, 25> cells{};
    std::array<std::array<uint64_t, ef_slot_key_words>, 25> keys{};
    std::array<uint8_t, 25> columns{};
    std::array<bool, 25> from_key{};
};

// The drawing of one picture: its frame buffer, the setting it is drawn
// with, and what the renderer keeps of it. Each frame buffer has its own, so
// the caches always describe this frame buffer and no other.
struct Ef9345Renderer {
    FrameBuffer frame;
    // White text on black, the machine's display setting (a key command).
    // Not the chip's, which knows nothing of it, and no snapshot saves it; it
    // changes what is drawn, so it lives with the drawing, and is copied with
    // the chip state wherever the same picture is wanted.
    bool plain_colours = false;

    // Caches, none of them needed to draw the picture: the last inputs and
    // results of each of the 25 text row slots, the rows still to reach the
    // frame buffer, and what each cell of the frame buffer holds.
    std::array<EfSlotCache, 25> slot_cache{};
    EfPendingRows pending{};
    EfCellShadow cell_shadow{};
};

// The renderer's part of the video reset (with ef_reset): plain colours off,
// and everything it drew forgotten (ef_invalidate_slots), since that was drawn
// from a character ROM the machine may have filled anew. The frame buffer's
// pixels and the rows waiting are left as they are.
void ef_reset_renderer(Ef9345Renderer& r);

// When a row slot's text cells reach the frame buffer: at once, or when
// ef_draw_pending is called (the margins are drawn at once either way).
enum class EfDrawing { now, when_asked };

// One of the 31 row slots of a frame: 0-24 draw text row s (service row for 0)
// with its margins into r.frame and set video_busy to 416; 25 drops the
// display-period status bit; 26-30 do nothing. Other slot numbers are
// ignored. The row carries of ef go from each text row to the next.
// Allocates nothing.
void render_row_slot(Ef9345State& ef, Ef9345Renderer& r, int slot, int& video_busy,
                     EfDrawing drawing = EfDrawing::now);

// Draws the text cells that row slots left waiting (see EfPendingRows). To be
// called before anyone reads r.frame's pixels, and before ef's palette changes.
void ef_draw_pending(const Ef9345State& ef, Ef9345Renderer& r);

// Forgets what the row slots and the cell writers drew, so that everything
// draws again (for a frame buffer whose pixels were changed by someone else,
// or a character ROM that changed). Rows waiting stay.
void ef_invalidate_slots(Ef9345Renderer& r);

// One 40-column cell (8 x 10 colour numbers, row by row) at cell column 0-41,
// cell row 0-26; one 80-column cell (6 x 10) at 80-column cell 0-83. Colour
// numbers go through ef's palette (AND 7). Out-of-range cells are ignored.
// A cell that already holds these colour numbers under the same palette is
// not written again (see EfCellShadow).
void put_cell40(const Ef9345State& ef, Ef9345Renderer& r, std::span<const uint8_t, 80> dots,
                int column, int row);
void put_cell80(const Ef9345State& ef, Ef9345Renderer& r, std::span<const uint8_t, 60> dots,
                int cell, int row);
