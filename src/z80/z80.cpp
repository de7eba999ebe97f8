/*
 * Puts the processor record in its starting state and moves its registers to and from a 27-byte
 * block; save and load list the pairs in the same order, so each undoes the other.
 */
#include "z80/z80.h"

void z80_reset(Z80State& s) {
    s = Z80State{};
    s.sp = 0xF000;
}

void z80_save_registers(const Z80State& s, uint8_t out[z80_register_block_size]) {
    const uint16_t pairs[12] = {s.af, s.bc, s.de,     s.hl,     s.ix,     s.iy,
                                s.pc, s.sp, s.af_alt, s.bc_alt, s.de_alt, s.hl_alt};
    for (int k = 0; k < 12; ++k) {
        out[2 * k] = static_cast<uint8_t>(pairs[k]);
        out[2 * k + 1] = static_cast<uint8_t>(pairs[k] >> 8);
    }
    out[24] = s.iff;
    out[25] = s.i;
    out[26] = s.r;
}

// cycles_left and cycles_saved are not in the block, so a load leaves them as they were.
void z80_load_registers(Z80State& s, const uint8_t in[z80_register_block_size]) {
    uint16_t* pairs[12] = {&s.af, &s.bc, &s.de,     &s.hl,     &s.ix,     &s.iy,
                           &s.pc, &s.sp, &s.af_alt, &s.bc_alt, &s.de_alt, &s.hl_alt};
    for (int k = 0; k < 12; ++k)
        *pairs[k] = static_cast<uint16_t>(in[2 * k] | (in[2 * k + 1] << 8));
    s.iff = in[24];
    s.i = in[25];
    s.r = in[26];
}
