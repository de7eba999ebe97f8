// A flat 64 KB machine that runs CP/M .com programs with the two console
// functions of the BDOS (2: print E, 9: print text at DE up to '$').
// The BDOS entry and the warm boot are trap opcodes, so the run loop needs no
// address test of its own.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "z80/z80.h"

struct CpmBus {
    std::array<uint8_t, 65536> mem{};
    std::string* output = nullptr; // receives what the program prints
    bool finished = false;         // set when the program jumps to 0x0000
    bool echo = false;             // also print to standard output as it comes
    int32_t left_at_end = 0;       // T-states of the run call left when the program ended

    uint8_t mem_read(uint16_t a) const { return mem[a]; }
    void mem_write(uint16_t a, uint8_t v) { mem[a] = v; }
    uint8_t port_in(uint16_t) const { return 0xFF; }
    void port_out(uint16_t, uint8_t) {}
    void trap_dispatch(Z80State& s); // serves the BDOS and the warm boot
};

struct CpmRun {
    uint64_t tstates = 0;  // T-states run
    bool finished = false; // the program ended by jumping to 0x0000
};

// Loads program at 0x0100 and runs it until it jumps to 0x0000 or calls the
// BDOS's system reset (finished), halts, or max_tstates have run. Characters printed go to output
// (and to standard output too when echo is set, as they come).
CpmRun cpm_run(std::span<const uint8_t> program, std::string& output, uint64_t max_tstates,
               bool echo);
