// EF9345 register file, status byte, command set and reset.
#include "video/ef9345.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t vram_mask = 0x3FFF;
constexpr int fill_positions = 1280;

// Rows 0-7 all fall on physical rows 0 and 1.
uint8_t folded_row(uint8_t y) { return (y & 0x18) == 0 ? static_cast<uint8_t>(y & 0xE1) : y; }

// 14-bit address of a pointer (row register y, column register x).
uint16_t pointer_address(uint8_t y, uint8_t x) {
    // Address bits 0-5 are the column, 6-10 the row, 11 is x bit 7, 12 is x bit 6 and 13 is y bit
    // 5. For y = 0x28 and x = 0x85 this gives 5 + 0x200 + 0x800 + 0x2000 = 0x2A05.
    const unsigned yp = folded_row(y);
    const unsigned a = (x & 0x3Fu) | ((yp & 0x1Fu) << 6) | (((x >> 7) & 1u) << 11) |
                       (((x >> 6) & 1u) << 12) | (((yp >> 5) & 1u) << 13);
    return static_cast<uint16_t>(a);
}

// Byte k (0, 1, 2) of the character at address a.
uint8_t& char_byte(Ef9345State& ef, uint16_t a, int k) {
    // The three bytes of a character lie 0x800 apart, in planes. From a = 0x3805, byte 1 is at
    // 0x4005, which the mask brings back to 0x0005.
    return ef.vram[static_cast<uint16_t>(a + 0x800 * k) & vram_mask];
}

uint16_t main_address(const Ef9345State& ef) { return pointer_address(ef.R[6], ef.R[7]); }
uint16_t aux_address(const Ef9345State& ef) { return pointer_address(ef.R[4], ef.R[5]); }

void increment_column(uint8_t& x) {
    const int c = x & 0x3F;
    // Column 39 goes to 0; a column already past the end goes back by 39, so 45 becomes 6. The top
    // two bits select planes and stay.
    const int next = c + 1 <= 39 ? c + 1 : c - 39;
    x = static_cast<uint8_t>((x & 0xC0) | next);
}

void increment_mp_column(Ef9345State& ef) {
    increment_column(ef.R[7]);
    // execute_command set this flag from the column before the step, so the alarm means the
    // pointer has just gone from column 39 to 0.
    if (ef.mp_last_column) ef.alarm = true;
}

void increment_ap_column(Ef9345State& ef) {
    increment_column(ef.R[5]);
    if (ef.ap_last_column) ef.alarm = true;
}

void increment_mp_row(Ef9345State& ef) {
    int r = (ef.R[6] & 0x1F) + 1;
    // Row 31 is followed by 8, so the rows from 8 on form a ring of 24; rows 0-7 count up into it.
    if (r == 32) r = 8;
    ef.R[6] = static_cast<uint8_t>((ef.R[6] & 0xE0) | r);
}

void increment_mp_with_carry(Ef9345State& ef) {
    increment_mp_column(ef);
    if ((ef.R[7] & 0x3F) == 0) increment_mp_row(ef);
}

// Two 80-column characters share a column, told apart by bit 7 of R7. The first step sets the bit,
// the second clears it and moves the column, so the alarm can rise only on the second; the row
// stays as it is.
void increment_mp_80(Ef9345State& ef) {
    if ((ef.R[7] & 0x80) == 0) {
        ef.R[7] = static_cast<uint8_t>(ef.R[7] | 0x80);
    } else {
        ef.R[7] = static_cast<uint8_t>(ef.R[7] & 0x7F);
        increment_mp_column(ef);
    }
}

// Indirect register n (1, 2, 3, 4, 7), or nullptr for the missing 0, 5, 6.
uint8_t* indirect_register(Ef9345State& ef, int n) {
    switch (n) {
    case 1: return &ef.TGS;
    case 2: return &ef.MAT;
    case 3: return &ef.PAT;
    case 4: return &ef.DOR;
    case 7: return &ef.ROR;
    default: return nullptr;
    }
}

// The byte two 80-column characters share for their attributes, and whether
// this character owns its high half (bit 11 of the address clear).
uint8_t& shared_attribute(Ef9345State& ef, uint16_t a, bool& high_half) {
    // Both characters of a pair reach the same byte: 0x0205 + 0x1000 and 0x0A05 + 0x0800 are both
    // 0x1205.
    high_half = (a & 0x800) == 0;
    return high_half ? char_byte(ef, a, 2) : char_byte(ef, a, 1);
}

// Copies from the main to the auxiliary pointer for low digits 5 and 6, the other way for 9 and A;
// 5 and 9 stop when either column wraps, 6 and A go on for all 1280 positions. The columns are
// counted in local copies and written back at the end.
void run_move(Ef9345State& ef, uint8_t code, int& video_busy) {
    const int n = (code >> 4) - 0xC; // 0xD: 1, 0xE: 2, 0xF: 3 bytes per position
    const int low = code & 0x0F;
    const bool from_main = low == 0x5 || low == 0x6;
    const bool stopping = low == 0x5 || low == 0x9;
    video_busy = 8;
    // Along a row only the column bits of an address move; the auxiliary
    // pointer never changes rows.
    const uint16_t aux_start = pointer_address(ef.R[4], ef.R[5] & 0xC0);
    uint16_t main_start = pointer_address(ef.R[6], ef.R[7] & 0xC0);
    unsigned aux_column = ef.R[5] & 0x3Fu;
    unsigned main_column = ef.R[7] & 0x3Fu;
    auto next = [](unsigned c) { return c + 1 <= 39 ? c + 1 : c - 39; };
    for (int i = 0; i < fill_positions; ++i) {
        const auto main_at = static_cast<uint16_t>(main_start | main_column);
        const auto aux_at = static_cast<uint16_t>(aux_start | aux_column);
        const uint16_t src = from_main ? main_at : aux_at;
        const uint16_t dst = from_main ? aux_at : main_at;
        for (int k = 0; k < n; ++k) char_byte(ef, dst, k) = char_byte(ef, src, k);
        // Busy time grows with the work: 0xD5 from column 0 in both pointers copies 40 single
        // bytes, 8 + 16 * 40 = 648 cycles.
        video_busy += 16 * n;
        main_column = next(main_column);
        aux_column = next(aux_column);
        const bool aux_wrapped = aux_column == 0;
        const bool main_wrapped = main_column == 0;
        // Leaves before the row step below, so a stopped move ends with the main pointer still in
        // its row.
        if (stopping && (aux_wrapped || main_wrapped)) break;
        if (main_wrapped) {
            ef.R[7] = static_cast<uint8_t>(ef.R[7] & 0xC0);
            increment_mp_row(ef);
            main_start = pointer_address(ef.R[6], ef.R[7] & 0xC0);
        }
    }
    ef.R[5] = static_cast<uint8_t>((ef.R[5] & 0xC0) | aux_column);
    ef.R[7] = static_cast<uint8_t>((ef.R[7] & 0xC0) | main_column);
    // Each step moved both columns.
    if (ef.mp_last_column || ef.ap_last_column) ef.alarm = true;
}

void execute_command(Ef9345State& ef, int& video_busy) {
    const uint8_t code = ef.R[0];
    ef.alarm = false;
    ef.mp_last_column = false;
    ef.ap_last_column = false;
    // Both flags record the column before the command moves a pointer; the increment helpers turn
    // them into an alarm.
    if ((code >> 4) == 3 && (ef.R[5] & 0x3F) == 39) ef.ap_last_column = true;
    if ((code & 0x80) == 0 && (ef.R[7] & 0x3F) == 39) ef.mp_last_column = true;

    switch (code) {
    case 0x00:
    case 0x01: {
        const uint16_t a = main_address(ef);
        for (int k = 0; k < 3; ++k) char_byte(ef, a, k) = ef.R[1 + k];
        if (code == 0x01) increment_mp_column(ef);
        video_busy = 16;
        break;
    }
    case 0x02:
    case 0x03: {
        const uint16_t a = main_address(ef);
        for (int k = 0; k < 2; ++k) char_byte(ef, a, k) = ef.R[1 + k];
        if (code == 0x03) increment_mp_column(ef);
        video_busy = 22;
        break;
    }
    case 0x05:
    case 0x07: {
        // Repeats R1-R3 (or R1-R2) over 1280 positions from the main pointer on. From row 8,
        // column 5 it writes 35 positions, 31 full rows and 5 more, wraps 32 times and ends at row
        // 16, column 5.
        const int n = code == 0x05 ? 3 : 2;
        // Row by row: along a row only the column bits of the address move.
        for (int i = 0; i < fill_positions;) {
            const uint16_t row_start = pointer_address(ef.R[6], ef.R[7] & 0xC0);
            unsigned column = ef.R[7] & 0x3Fu;
            bool wrapped = false;
            while (i < fill_positions && !wrapped) {
                const auto a = static_cast<uint16_t>(row_start | column);
                if (column >= 40) {
                    // Past the last column: one position, then back to column - 39.
                    for (int k = 0; k < n; ++k) char_byte(ef, a, k) = ef.R[1 + k];
                    ++i;
                    column -= 39;
                    continue;
                }
                // Columns up to 39 at once: they lie side by side in each plane,
                // in one 64-byte block that wraps around video memory as a whole.
                const auto count =
                    std::min<unsigned>(40 - column, static_cast<unsigned>(fill_positions - i));
                for (int k = 0; k < n; ++k) std::memset(&char_byte(ef, a, k), ef.R[1 + k], count);
                i += static_cast<int>(count);
                column += count;
                if (column == 40) {
                    column = 0;
                    wrapped = true;
                }
            }
            ef.R[7] = static_cast<uint8_t>((ef.R[7] & 0xC0) | column);
            if (wrapped) increment_mp_row(ef);
        }
        if (ef.mp_last_column) ef.alarm = true;
        video_busy = code == 0x05 ? 16000 : 20000;
        break;
    }
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B: {
        const int n = code <= 0x09 ? 3 : 2;
        const uint16_t a = main_address(ef);
        for (int k = 0; k < n; ++k) ef.R[1 + k] = char_byte(ef, a, k);
        if (code & 1) increment_mp_column(ef);
        video_busy = 30;
        break;
    }
    case 0x30:
    case 0x31:
        char_byte(ef, main_address(ef), 0) = ef.R[1];
        // Here the main pointer runs on into the next row after column 39, while the auxiliary
        // one, below, returns to column 0 of its own.
        if (code == 0x31) increment_mp_with_carry(ef);
        video_busy = 16;
        break;
    case 0x34:
    case 0x35:
        char_byte(ef, aux_address(ef), 0) = ef.R[1];
        if (code == 0x35) increment_ap_column(ef);
        video_busy = 16;
        break;
    case 0x38:
    case 0x39:
        ef.R[1] = char_byte(ef, main_address(ef), 0);
        if (code == 0x39) increment_mp_with_carry(ef);
        video_busy = 18;
        break;
    case 0x3C:
    case 0x3D:
        ef.R[1] = char_byte(ef, aux_address(ef), 0);
        if (code == 0x3D) increment_ap_column(ef);
        video_busy = 18;
        break;
    case 0x50:
    case 0x51: {
        const uint16_t a = main_address(ef);
        char_byte(ef, a, 0) = ef.R[1];
        bool high = false;
        uint8_t& attr = shared_attribute(ef, a, high);
        const uint8_t half = high ? 0xF0 : 0x0F;
        // Only this character's half of the shared byte changes, from the same half of R3: with R3
        // = 0xA5, 0x12 becomes 0xA2 for the high half and 0x15 for the low one.
        attr = static_cast<uint8_t>((attr & ~half) | (ef.R[3] & half));
        if (code == 0x51) increment_mp_80(ef);
        video_busy = 50;
        break;
    }
    case 0x58:
    case 0x59: {
        const uint16_t a = main_address(ef);
        ef.R[1] = char_byte(ef, a, 0);
        bool high = false;
        ef.R[3] = shared_attribute(ef, a, high);
        if (code == 0x59) increment_mp_80(ef);
        video_busy = 46;
        break;
    }
    case 0x81:
    case 0x82:
    case 0x83:
    case 0x84:
    case 0x87:
        *indirect_register(ef, code & 7) = ef.R[1];
        // The renderer reads the decoded fields, so they have to follow each write to an indirect
        // register.
        recompute_display_state(ef);
        video_busy = 8;
        break;
    case 0x88: {
        // The pointer's address bits without y bit 5, thirteen in all: the largest index, 63 +
        // 1984 + 2048 + 4096 = 8191, is the last byte of the ROM.
        const unsigned index = (ef.R[7] & 0x3Fu) + 64u * (folded_row(ef.R[6]) & 0x1Fu) +
                               2048u * ((ef.R[7] >> 7) & 1u) + 4096u * ((ef.R[7] >> 6) & 1u);
        ef.R[1] = ef.char_rom[index];
        video_busy = 14;
        break;
    }
    case 0x89:
    case 0x8A:
    case 0x8B:
    case 0x8C:
    case 0x8F:
        ef.R[1] = *indirect_register(ef, code & 7);
        video_busy = 14;
        break;
    case 0xB0:
        increment_mp_row(ef);
        video_busy = 8;
        break;
    case 0xD5:
    case 0xD6:
    case 0xD9:
    case 0xDA:
    case 0xE5:
    case 0xE6:
    case 0xE9:
    case 0xEA:
    case 0xF5:
    case 0xF6:
    case 0xF9:
    case 0xFA: run_move(ef, code, video_busy); break;
    default: break; // unknown codes only clear the flags
    }
}

bool addresses_registers(uint8_t address) { return (address & 0xF0) == 0x20; }

} // namespace

uint16_t ef_main_pointer_address(const Ef9345State& ef) { return main_address(ef); }

void ef_write(Ef9345State& ef, uint8_t address, uint8_t value, int& video_busy) {
    if (!addresses_registers(address)) return;
    ef.R[address & 7] = value;
    // The value is stored first, so a write to 0x28 sets the command and runs it, and one to 0x2F
    // runs the command already in R0 with the new R7.
    if (address & 0x08) execute_command(ef, video_busy);
}

uint8_t ef_read(Ef9345State& ef, uint8_t address, int& video_busy) {
    if (!addresses_registers(address)) return 0x80;
    uint8_t s = 0;
    if (video_busy > 0) s |= EF_STATUS_BUSY;
    if (ef.alarm) s |= EF_STATUS_ALARM;
    if (ef.mp_last_column) s |= EF_STATUS_MP_LAST_COLUMN;
    if (ef.ap_last_column) s |= EF_STATUS_AP_LAST_COLUMN;
    if (ef.display_period) s |= EF_STATUS_DISPLAY_PERIOD;
    ef.status = s;
    // Chosen before the command runs, so a read at 0x28 shows the flags of the previous command
    // and a read at 0x29 the R1 from before.
    const uint8_t result = (address & 7) == 0 ? ef.status : ef.R[address & 7];
    if (address & 0x08) execute_command(ef, video_busy);
    return result;
}

void ef_reset(Ef9345State& ef) {
    // Runs of 128 bytes of 0x0F and of 0xF0 in turn.
    for (std::size_t i = 0; i < ef.vram.size(); i += 0x80)
        std::memset(ef.vram.data() + i, (i & 0x80) ? 0xF0 : 0x0F, 0x80);
    build_accent_sets(ef);
    ef.R.fill(0);
    ef.TGS = ef.MAT = ef.PAT = ef.DOR = ef.ROR = 0;
    ef.alarm = ef.mp_last_column = ef.ap_last_column = ef.display_period = false;
    recompute_display_state(ef);
}

void recompute_display_state(Ef9345State& ef) {
    // Bit 7 of PAT above the top two bits of TGS: TGS = 0xC0 with PAT = 0 gives 3, col80; TGS = 0
    // with PAT = 0x80 gives 4, short40.
    const int mode = 4 * (ef.PAT >> 7) + (ef.TGS >> 6);
    switch (mode) {
    case 0:
        ef.display_mode = DisplayMode::long40;
        ef.dot_width = 3;
        break;
    case 4:
        ef.display_mode = DisplayMode::short40;
        ef.dot_width = 3;
        break;
    case 3:
        ef.display_mode = DisplayMode::col80;
        ef.dot_width = 2;
        break;
    default: break; // keeps the mode in use
    }
    ef.margin_line.fill(static_cast<uint8_t>(ef.MAT & 7));
    // Rebuilt from the default, where sets 0-7 stay; DOR places 8-11 only. DOR = 0x13 puts 8 and 9
    // at 6144, 10 at 4096 and 11 at 6144.
    ef.char_set_table = ef_default_char_set_table();
    const auto low_origin = static_cast<uint16_t>(2048 * (ef.DOR & 7));
    const auto high_origin = static_cast<uint16_t>(4096 * ((ef.DOR >> 4) & 3));
    ef.char_set_table[8] = {GlyphSource::vram, low_origin};
    ef.char_set_table[9] = {GlyphSource::vram, low_origin};
    ef.char_set_table[10] = {GlyphSource::vram, high_origin};
    ef.char_set_table[11] = {GlyphSource::vram, static_cast<uint16_t>(high_origin + 2048)};
    // ROR bit 5 weighs more than bit 6, so 0x20 gives 8192 and 0x40 gives 4096. The 16384 of bit 7
    // lies beyond video memory and drops out when the row renderer masks its addresses.
    ef.page_base =
        8192u * ((ef.ROR >> 5) & 1u) + 4096u * ((ef.ROR >> 6) & 1u) + 16384u * ((ef.ROR >> 7) & 1u);
}

// Makes 16 chunks of 32 glyphs, four chunks to a set, each a copy of the same ROM glyphs with up
// to two marks drawn over them.
void build_accent_sets(Ef9345State& ef) {
    struct Mark {
        int row;
        uint8_t bits;
    };
    struct ChunkMarks {
        Mark first;
        Mark second;
    };
    // Marks of chunks 0-15 (row -1: none).
    constexpr ChunkMarks marks[16] = {
        {{-1, 0}, {-1, 0}}, {{1, 0x1C}, {-1, 0}}, {{1, 0x10}, {2, 0x08}}, {{1, 0x04}, {2, 0x08}},
        {{-1, 0}, {-1, 0}}, {{1, 0x1C}, {-1, 0}}, {{1, 0x10}, {2, 0x08}}, {{1, 0x04}, {2, 0x08}},
        {{-1, 0}, {-1, 0}}, {{1, 0x08}, {-1, 0}}, {{1, 0x14}, {-1, 0}},   {{8, 0x08}, {9, 0x04}},
        {{-1, 0}, {-1, 0}}, {{1, 0x08}, {-1, 0}}, {{1, 0x14}, {-1, 0}},   {{8, 0x08}, {9, 0x04}},
    };
    constexpr std::size_t chunk_size = 512;
    constexpr std::size_t rom_lower_case = 0x600;
    for (std::size_t chunk = 0; chunk < 16; ++chunk) {
        uint8_t* out = ef.accent_sets.data() + chunk * chunk_size;
        std::memcpy(out, ef.char_rom.data() + rom_lower_case, chunk_size);
        for (const Mark& m : {marks[chunk].first, marks[chunk].second}) {
            if (m.row < 0) continue;
            // Row s of the four glyphs of each 64-byte group is at 4 s .. 4 s + 3.
            for (std::size_t group = 0; group < chunk_size; group += 64) {
                for (std::size_t j = 0; j < 4; ++j) {
                    // Marks are added to the glyph's own dots. Chunk 2 gets dot 4 in row 1 (0x10)
                    // and dot 3 in row 2 (0x08), in bytes 4-7 and 8-11 of each group.
                    out[group + 4 * static_cast<std::size_t>(m.row) + j] |= m.bits;
                }
            }
        }
    }
}

void build_palette(Ef9345State& ef) { ef.palette = ef_standard_palette(); }

void toggle_flash(Ef9345State& ef) { ef.flash_phase = ef.flash_phase != 0 ? 0 : 1; }

void ef_save_registers(const Ef9345State& ef, std::span<uint8_t, ef_register_block_size> out) {
    for (std::size_t i = 0; i < 8; ++i) out[i] = ef.R[i];
    out[8] = ef.TGS;
    out[9] = ef.MAT;
    out[10] = ef.PAT;
    out[11] = ef.DOR;
    out[12] = ef.ROR;
}

// The order must match ef_save_registers. Where TGS and PAT name no mode, the recompute keeps the
// one ef had before the load.
void ef_load_registers(Ef9345State& ef, std::span<const uint8_t, ef_register_block_size> in) {
    for (std::size_t i = 0; i < 8; ++i) ef.R[i] = in[i];
    ef.TGS = in[8];
    ef.MAT = in[9];
    ef.PAT = in[10];
    ef.DOR = in[11];
    ef.ROR = in[12];
    recompute_display_state(ef);
}
