// Z80 processor core: one register record and three operations over a bus
// bound at compile time, so every memory and port access inlines.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

struct Z80State {
    uint16_t af = 0;
    uint16_t bc = 0;
    uint16_t de = 0;
    uint16_t hl = 0;
    uint16_t ix = 0;
    uint16_t iy = 0;
    uint16_t pc = 0;
    uint16_t sp = 0;
    uint16_t af_alt = 0;
    uint16_t bc_alt = 0;
    uint16_t de_alt = 0;
    uint16_t hl_alt = 0;
    uint8_t iff = 0;
    uint8_t i = 0;
    uint8_t r = 0;
    int32_t cycles_left = 0;
    int32_t cycles_saved = 0;
};

// The first 27 bytes are the persistent register file, in this order.
static_assert(offsetof(Z80State, af) == 0 && offsetof(Z80State, hl) == 6);
static_assert(offsetof(Z80State, pc) == 12 && offsetof(Z80State, sp) == 14);
static_assert(offsetof(Z80State, hl_alt) == 22 && offsetof(Z80State, iff) == 24);
static_assert(offsetof(Z80State, i) == 25 && offsetof(Z80State, r) == 26);

inline constexpr std::size_t z80_register_block_size = 27;

// Bits of Z80State::iff.
inline constexpr uint8_t IFF_IFF1 = 0x01;
inline constexpr uint8_t IFF_IM1 = 0x02;
inline constexpr uint8_t IFF_IM2 = 0x04;
inline constexpr uint8_t IFF_IFF2 = 0x08;
inline constexpr uint8_t IFF_EI_PENDING = 0x20;
inline constexpr uint8_t IFF_HALTED = 0x80;

// Flag bits of F.
inline constexpr uint8_t FLAG_S = 0x80;
inline constexpr uint8_t FLAG_Z = 0x40;
inline constexpr uint8_t FLAG_5 = 0x20;
inline constexpr uint8_t FLAG_H = 0x10;
inline constexpr uint8_t FLAG_3 = 0x08;
inline constexpr uint8_t FLAG_PV = 0x04;
inline constexpr uint8_t FLAG_N = 0x02;
inline constexpr uint8_t FLAG_C = 0x01;

// Code passed to z80_interrupt for the non-maskable interrupt.
inline constexpr uint16_t Z80_NMI = 0xFFFD;

// What the core needs from the machine it runs in.
template <class B>
concept Z80Bus = requires(B& bus, Z80State& s, uint16_t a, uint8_t v) {
    { bus.mem_read(a) } -> std::convertible_to<uint8_t>;
    bus.mem_write(a, v);
    { bus.port_in(a) } -> std::convertible_to<uint8_t>;
    bus.port_out(a, v);
    bus.trap_dispatch(s);
};

// The slice ends of a counted run, in cycles counted from its start.
struct Z80SliceLog {
    int32_t* ends = nullptr;
    int32_t count = 0;  // slice ends noted
    int32_t next = 0;   // where the slice in progress reaches its target
    int32_t length = 0; // the target of each further slice
};

void z80_reset(Z80State& s);

// Serialises the 27-byte register block little-endian, and reads it back.
void z80_save_registers(const Z80State& s, uint8_t out[z80_register_block_size]);
void z80_load_registers(Z80State& s, const uint8_t in[z80_register_block_size]);

template <Z80Bus Bus> int32_t z80_run(Z80State& s, Bus& bus, int32_t budget);

// The scheduler's run loop: steps, each exactly what z80_run(s, bus, 1) runs
// (one instruction that costs T-states, the free ones before it, the one after
// an EI that takes effect), while fewer than budget counted cycles have run.
// A step counts its T-states plus one, a HALT step 2 (that is, 2 minus what
// z80_run(s, bus, 1) returns). After each step the low three bits of R become
// those of base plus the cycles counted so far. The loop also ends after a
// step that leaves the processor halted, and, for a bus with a
// `bool stretch_stop() const`, after a step that makes it true. Returns the
// cycles counted; 0 when budget <= 0.
//
// A bus with a `Z80SliceLog& slice_log()` cuts the run into slices: each
// ends at the first step that reaches its target, the log's `next`, and the
// next one then ends `length` cycles further. The run notes each such step's
// count in `ends` (which must hold one more than the slices the budget
// spans), without stopping, and the low three bits of R count from each
// slice's start. The budget must be such an end, and length more than any
// step counts.
template <Z80Bus Bus> int32_t z80_run_counted(Z80State& s, Bus& bus, int32_t budget, int32_t base);
template <Z80Bus Bus> void z80_interrupt(Z80State& s, Bus& bus, uint16_t code);

#include "z80/z80_exec.h"
