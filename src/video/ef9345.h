// EF9345 video processor: the register file and command set reached through
// ports 0x8F/0xCF, its 16 KB video memory, and the row renderer that turns
// memory and display registers into the FrameBuffer.
//
// The state is one plain record: a snapshot stores vram, the 13 register
// bytes (ef_save_registers), status and palette as they lie here, and calls
// recompute_display_state after restoring them.
#pragma once

#include "video/framebuffer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t ef_vram_size = 16384;
inline constexpr std::size_t ef_char_rom_size = 8192;
inline constexpr std::size_t ef_accent_sets_size = 8192;
// R0-R7, TGS, MAT, PAT, DOR, ROR.
inline constexpr std::size_t ef_register_block_size = 13;
// Busy time set by every rendered text row slot.
inline constexpr int ef_row_busy_cycles = 416;
inline constexpr int ef_row_slots = 31;

// Status byte bits.
inline constexpr uint8_t EF_STATUS_BUSY = 0x80;
inline constexpr uint8_t EF_STATUS_ALARM = 0x40;
inline constexpr uint8_t EF_STATUS_MP_LAST_COLUMN = 0x20;
inline constexpr uint8_t EF_STATUS_AP_LAST_COLUMN = 0x10;
inline constexpr uint8_t EF_STATUS_DISPLAY_PERIOD = 0x04;

// Where a character set's 128 glyphs live.
enum class GlyphSource : uint8_t { rom, accents, vram };

struct CharSetOrigin {
    GlyphSource source = GlyphSource::rom;
    uint16_t offset = 0; // into char_rom, accent_sets or vram
};

// Display mode in use.
enum class Renderer : uint8_t { long40, short40, col80 };

// Colour number n (0-7: bit 0 red, bit 1 green, bit 2 blue) as 0x00RRGGBB;
// entries 8-15 repeat 0-7.
inline constexpr std::array<uint32_t, 16> ef_standard_palette() {
    std::array<uint32_t, 16> p{};
    for (std::size_t i = 0; i < p.size(); ++i) {
        p[i] = ((i & 1) ? 0xFF0000u : 0u) | ((i & 2) ? 0x00FF00u : 0u) | ((i & 4) ? 0x0000FFu : 0u);
    }
    return p;
}

// Set origins for DOR = 0: ROM blocks 0-3, accented sets 0-3, then video memory.
inline constexpr std::array<CharSetOrigin, 16> ef_default_char_set_table() {
    std::array<CharSetOrigin, 16> t{};
    for (int i = 0; i < 4; ++i) {
        t[i] = {GlyphSource::rom, static_cast<uint16_t>(2048 * i)};
        t[4 + i] = {GlyphSource::accents, static_cast<uint16_t>(2048 * i)};
    }
    t[11] = {GlyphSource::vram, 2048};
    for (int i : {8, 9, 10, 12, 13, 14, 15}) t[i] = {GlyphSource::vram, 0};
    return t;
}

// Everything a text row slot reads, packed into 64-bit words, and what it
// leaves behind: a slot whose inputs equal those of its last drawing need not
// draw again, the frame buffer already holds its pixels. The palette and the
// frame buffer are not in the key: a change of either forgets every slot
// (see EfCellShadow).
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

// What the cell writers last put into each cell of one frame buffer, under
// one palette: a cell asked to show the same again is left as it is. An
// 80-column cell covers half a 40-column one, so writing either kind forgets
// the other kind's cells beneath. Cells written from given colour numbers
// (put_cell40, put_cell80) keep those in dots40 / dots80. Another frame
// buffer or palette starts it afresh, and forgets the row slots too.
inline constexpr int ef_cells40 = 42 * 27;
inline constexpr int ef_cells80 = 84 * 27;

struct EfCellShadow {
    const FrameBuffer* target = nullptr; // null: nothing known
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

struct Ef9345State {
    // Direct registers: R[0] command, R[1]-R[3] data, R[4]/R[5] auxiliary
    // pointer (row, column), R[6]/R[7] main pointer (row, column).
    std::array<uint8_t, 8> R{};
    // Indirect registers 1, 2, 3, 4 and 7.
    uint8_t TGS = 0;
    uint8_t MAT = 0;
    uint8_t PAT = 0;
    uint8_t DOR = 0;
    uint8_t ROR = 0;
    // Status value built at the last register read.
    uint8_t status = 0;
    bool alarm = false;          // status bit 6
    bool mp_last_column = false; // status bit 5
    bool ap_last_column = false; // status bit 4
    bool display_period = false; // status bit 2
    std::array<uint8_t, ef_vram_size> vram{};
    // The processor's character ROM, four blocks of 2 048 bytes; filled by the
    // machine before the video reset.
    std::array<uint8_t, ef_char_rom_size> char_rom{};

    // Display state derived from the registers, or carried along the rows.
    std::array<CharSetOrigin, 16> char_set_table = ef_default_char_set_table();
    std::array<uint8_t, ef_accent_sets_size> accent_sets{};
    Renderer renderer = Renderer::long40;
    int dot_width = 3;
    uint32_t page_base = 0;
    std::array<uint8_t, 80> margin_line{};
    std::array<int, 40> double_size{};
    uint8_t latched_background = 0;
    bool serial_conceal = false;
    bool serial_underline = false;
    int flash_phase = 0;
    bool plain_colours = false;
    std::array<uint32_t, 16> palette = ef_standard_palette();

    // Derived: the last inputs and results of each of the 25 text row slots,
    // and what each cell of the frame buffer holds.
    std::array<EfSlotCache, 25> slot_cache{};
    EfPendingRows pending{};
    EfCellShadow cell_shadow{};
};

// Video reset (part of the hard reset): video memory pattern, accented sets,
// registers and flags cleared, display state recomputed, plain colours off.
// Does not touch the machine's busy counter.
void ef_reset(Ef9345State& ef);

// The video memory address the main pointer (R6, R7) designates.
uint16_t ef_main_pointer_address(const Ef9345State& ef);

// Output to port 0xCF with the port 0x8F latch as address. Addresses outside
// 0x20-0x2F are ignored; bit 3 of the address runs the command in R0, which
// may set video_busy (the machine's busy counter, in cycles).
void ef_write(Ef9345State& ef, uint8_t address, uint8_t value, int& video_busy);

// Input from port 0xCF: 0x80 for addresses outside 0x20-0x2F; else the status
// (rebuilt from the flags and video_busy) for register 0, or R1-R7. With bit 3
// of the address the command in R0 runs after the value is taken.
uint8_t ef_read(Ef9345State& ef, uint8_t address, int& video_busy);

// Mode, margin colour, set origins and page origin from the indirect registers.
void recompute_display_state(Ef9345State& ef);

// The four accented sets, from glyphs 0x60-0x7F of ROM block 0.
void build_accent_sets(Ef9345State& ef);

// Fills the palette (16 words, entries 8-15 repeating 0-7).
void build_palette(Ef9345State& ef);

void toggle_flash(Ef9345State& ef);

// When a row slot's text cells reach the frame buffer: at once, or when
// ef_draw_pending is called (the margins are drawn at once either way).
enum class EfDrawing { now, when_asked };

// One of the 31 row slots of a frame: 0-24 draw text row s (service row for 0)
// with its margins and set video_busy to 416; 25 drops the display-period
// status bit; 26-30 do nothing. Other slot numbers are ignored. Allocates nothing.
void render_row_slot(Ef9345State& ef, FrameBuffer& fb, int slot, int& video_busy,
                     EfDrawing drawing = EfDrawing::now);

// Draws the text cells that row slots left waiting (see EfPendingRows). To be
// called before anyone reads fb's pixels, and before the palette changes.
void ef_draw_pending(Ef9345State& ef, FrameBuffer& fb);

// Forgets what the row slots and the cell writers drew, so that everything
// draws again (for a frame buffer whose pixels were changed by someone else).
void ef_invalidate_slots(Ef9345State& ef);

// One 40-column cell (8 x 10 colour numbers, row by row) at cell column 0-41,
// cell row 0-26; one 80-column cell (6 x 10) at 80-column cell 0-83. Colour
// numbers go through the palette (AND 7). Out-of-range cells are ignored.
// A cell that already holds these colour numbers under the same palette is
// not written again (see EfCellShadow).
void put_cell40(Ef9345State& ef, FrameBuffer& fb, std::span<const uint8_t, 80> dots, int column,
                int row);
void put_cell80(Ef9345State& ef, FrameBuffer& fb, std::span<const uint8_t, 60> dots, int cell,
                int row);

// The 13 register bytes in snapshot order, and back (the load recomputes the
// display state).
void ef_save_registers(const Ef9345State& ef, std::span<uint8_t, ef_register_block_size> out);
void ef_load_registers(Ef9345State& ef, std::span<const uint8_t, ef_register_block_size> in);
