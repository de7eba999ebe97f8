// The per-instruction path must not allocate: this file replaces the global
// allocation functions of the test program with counting ones.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "z80/z80.h"

namespace {

std::atomic<long> allocations{0};
std::atomic<long> releases{0};

void* counted_alloc(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* counted_aligned_alloc(std::size_t size, std::align_val_t align) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t>(align);
    const std::size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded ? rounded : a)) return p;
    throw std::bad_alloc();
}

void counted_free(void* p) {
    if (!p) return;
    releases.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}

} // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void* operator new(std::size_t size, std::align_val_t a) { return counted_aligned_alloc(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) {
    return counted_aligned_alloc(size, a);
}
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }

namespace {

// A bus that itself never allocates.
struct PlainBus {
    std::array<uint8_t, 65536> mem{};
    long traps = 0;
    long outs = 0;
    uint8_t mem_read(uint16_t a) { return mem[a]; }
    void mem_write(uint16_t a, uint8_t v) { mem[a] = v; }
    uint8_t port_in(uint16_t port) { return static_cast<uint8_t>(port); }
    void port_out(uint16_t, uint8_t) { ++outs; }
    void trap_dispatch(Z80State&) { ++traps; }
};

// A loop through every group: unprefixed, CB, ED (block, port, trap, LD A,R),
// DD, FD, DD CB, FD CB, DD ED, EI/DI, calls and the stack.
// clang-format off
const uint8_t program[] = {
    0x31, 0x00, 0xF0,       // 0100 LD SP,F000
    0x21, 0x00, 0x80,       // 0103 LD HL,8000
    0x11, 0x00, 0x90,       // 0106 LD DE,9000
    0x01, 0x04, 0x00,       // 0109 LD BC,0004
    0xED, 0xB0,             // 010C LDIR
    0xDD, 0x21, 0x00, 0x80, // 010E LD IX,8000
    0xFD, 0x21, 0x10, 0x80, // 0112 LD IY,8010
    0xDD, 0xCB, 0x01, 0x06, // 0116 RLC (IX+1)
    0xFD, 0xCB, 0x02, 0xC6, // 011A SET 0,(IY+2)
    0xCB, 0x27,             // 011E SLA A
    0xDD, 0x86, 0x03,       // 0120 ADD A,(IX+3)
    0xFD, 0x7D,             // 0123 LD A,IYl
    0xDB, 0x10,             // 0125 IN A,(10)
    0xED, 0x79,             // 0127 OUT (C),A
    0xFB,                   // 0129 EI
    0xF3,                   // 012A DI
    0xE5,                   // 012B PUSH HL
    0xE1,                   // 012C POP HL
    0xCD, 0x40, 0x01,       // 012D CALL 0140
    0xED, 0xFE,             // 0130 trap
    0x27,                   // 0132 DAA
    0xED, 0x52,             // 0133 SBC HL,DE
    0x18, 0x00,             // 0135 JR 0137
    0xC3, 0x00, 0x01,       // 0137 JP 0100
};
const uint8_t subroutine[] = {
    0xED, 0xA1,             // 0140 CPI
    0xDD, 0xE5, 0xDD, 0xE1, // 0142 PUSH IX, POP IX
    0xDD, 0xED, 0x00,       // 0146 DD ED, then NOP
    0xED, 0x5F,             // 0149 LD A,R
    0xC9,                   // 014B RET
};
// clang-format on

TEST(Allocation, NoneOnThePerInstructionPath) {
    auto bus = std::make_unique<PlainBus>();
    for (std::size_t k = 0; k < sizeof program; ++k) bus->mem[0x0100 + k] = program[k];
    for (std::size_t k = 0; k < sizeof subroutine; ++k) bus->mem[0x0140 + k] = subroutine[k];
    Z80State s;
    z80_reset(s);
    s.pc = 0x0100;

    const long allocated = allocations.load();
    const long released = releases.load();
    for (int step = 0; step < 100000; ++step) {
        z80_run(s, *bus, 1);
        if (step % 5000 == 4999) z80_interrupt(s, *bus, Z80_NMI); // runs on through the NOPs
    }
    const long allocated_after = allocations.load();
    const long released_after = releases.load();

    EXPECT_EQ(allocated_after - allocated, 0);
    EXPECT_EQ(released_after - released, 0);
    // the loop went round many times
    EXPECT_GT(bus->traps, 1000);
    EXPECT_GT(bus->outs, 1000);
    // the counters see allocations at all
    auto probe = std::make_unique<int>(1);
    EXPECT_GT(allocations.load(), allocated_after);
}

} // namespace
