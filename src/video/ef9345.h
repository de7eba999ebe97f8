// EF9345 video processor: the register file and command set reached through
// ports 0x8F/0xCF, its 16 KB video memory and its character ROM. The row
// renderer that turns them into a FrameBuffer, and what it keeps of its
// drawing, are in video/ef9345_render.h.
//
// The state is one plain record of the chip alone, copied as a whole: a
// snapshot stores vram, the 13 register bytes (ef_save_registers), status and
// palette as they lie here, and calls recompute_display_state after restoring
// them.
#pragma once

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
enum class DisplayMode : uint8_t { long40, short40, col80 };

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

// The chip: what a snapshot saves or the processor itself holds, and nothing
// of the drawing (see Ef9345Renderer in video/ef9345_render.h). A copy of it
// drawn through a renderer that knows nothing yet gives the same picture.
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
    // The accented sets the processor makes from its ROM (build_accent_sets).
    std::array<uint8_t, ef_accent_sets_size> accent_sets{};

    // The indirect registers as the processor decodes them, worked out at
    // each write to them (recompute_display_state) rather than at each row.
    // They stay with the registers because the register writes keep them, and
    // the mode is more than a function of TGS and PAT: a code that names no
    // mode keeps the one in use.
    std::array<CharSetOrigin, 16> char_set_table = ef_default_char_set_table();
    DisplayMode display_mode = DisplayMode::long40;
    int dot_width = 3;
    uint32_t page_base = 0;
    std::array<uint8_t, 80> margin_line{};
    // What each text row hands on to the next as the processor scans them:
    // double-size states of the 40 columns, and the short code's latched
    // background and serial conceal and underline. The processor holds them
    // from one row slot to the next, across frames too, and they change what
    // the next row shows.
    std::array<int, 40> double_size{};
    uint8_t latched_background = 0;
    bool serial_conceal = false;
    bool serial_underline = false;
    // The flash phase (toggle_flash), the processor's own.
    int flash_phase = 0;
    // The colours that colour numbers 0-15 show, saved in snapshots.
    std::array<uint32_t, 16> palette = ef_standard_palette();
};

// Video reset (part of the hard reset): video memory pattern, accented sets,
// registers and flags cleared, display state recomputed. Does not touch the
// machine's busy counter, nor the renderer: what it drew was drawn from the
// character ROM the machine may since have changed, so the hard reset resets
// the renderer as well (ef_reset_renderer).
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

// The 13 register bytes in snapshot order, and back (the load recomputes the
// display state).
void ef_save_registers(const Ef9345State& ef, std::span<uint8_t, ef_register_block_size> out);
void ef_load_registers(Ef9345State& ef, std::span<const uint8_t, ef_register_block_size> in);
