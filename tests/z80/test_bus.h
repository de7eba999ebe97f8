// A flat 64 KB machine for the processor tests: it records every port access
// and trap call, and runs tables of small programs against expected results.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "z80/z80.h"

// Where the test programs are placed and where pc starts.
inline constexpr uint16_t kOrg = 0x0100;

// The defaulted comparison lets a test compare whole vectors of accesses with one EXPECT_EQ.
struct PortAccess {
    uint16_t port;
    uint8_t value;
    bool operator==(const PortAccess&) const = default;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of PortAccess.
// Without it, a failure would show the raw bytes of the struct.
inline void PrintTo(const PortAccess& p, std::ostream* os) {
    char text[32];
    std::snprintf(text, sizeof text, "{%04X, %02X}", p.port, p.value);
    *os << text;
}

// Memory starts zeroed and a 16-bit address can't leave the array, so the accessors need no range
// checks.
struct TestBus {
    std::array<uint8_t, 65536> mem{};
    std::vector<uint8_t> in_bytes; // returned by successive port_in calls, then 0xFF
    std::size_t in_next = 0;
    std::vector<PortAccess> ins;
    std::vector<PortAccess> outs;
    std::vector<Z80State> traps; // the record as the trap hook saw it
    // Wider than pc because 0 is a valid target and can't mean "leave pc alone".
    int32_t trap_new_pc = -1;    // when 0 or more, the hook moves pc there

    uint8_t mem_read(uint16_t a) { return mem[a]; }
    void mem_write(uint16_t a, uint8_t v) { mem[a] = v; }
    uint8_t port_in(uint16_t port) {
        const uint8_t v = in_next < in_bytes.size() ? in_bytes[in_next++] : 0xFF;
        ins.push_back({port, v});
        return v;
    }
    void port_out(uint16_t port, uint8_t v) { outs.push_back({port, v}); }
    void trap_dispatch(Z80State& s) {
        // The copy is taken before pc is moved, so traps shows the pc the hook was given.
        traps.push_back(s);
        if (trap_new_pc >= 0) s.pc = static_cast<uint16_t>(trap_new_pc);
    }
    void load(uint16_t addr, const std::vector<uint8_t>& bytes) {
        // The 16-bit address wraps, so bytes loaded from 0xFFFF continue at 0x0000. The
        // wrap-around cases rely on this.
        for (uint8_t b : bytes) mem[addr++] = b;
    }
};

static_assert(Z80Bus<TestBus>);

// Registers by name, for the tables of cases.
// clang-format off
enum Reg {
    // The order must match the names table in reg_name, which is indexed by these values.
    rAF, rBC, rDE, rHL, rIX, rIY, rPC, rSP, rAF2, rBC2, rDE2, rHL2,
    rA, rF, rB, rC, rD, rE, rH, rL, rIXH, rIXL, rIYH, rIYL, rIFF, rI, rR,
};
// clang-format on

inline const char* reg_name(Reg r) {
    static constexpr const char* names[] = {
        "AF", "BC", "DE", "HL", "IX", "IY", "PC",  "SP",  "AF'", "BC'", "DE'", "HL'", "A", "F",
        "B",  "C",  "D",  "E",  "H",  "L",  "IXh", "IXl", "IYh", "IYl", "iff", "I",   "R"};
    return names[r];
}

// Finds the 16-bit field that holds r, whether r is the pair or one of its halves. The result is
// null for rIFF, rI and rR, which are single bytes, so callers must deal with those first.
inline uint16_t* pair_of(Z80State& s, Reg r) {
    switch (r) {
    case rAF:
    case rA:
    case rF: return &s.af;
    case rBC:
    case rB:
    case rC: return &s.bc;
    case rDE:
    case rD:
    case rE: return &s.de;
    case rHL:
    case rH:
    case rL: return &s.hl;
    case rIX:
    case rIXH:
    case rIXL: return &s.ix;
    case rIY:
    case rIYH:
    case rIYL: return &s.iy;
    case rPC: return &s.pc;
    case rSP: return &s.sp;
    case rAF2: return &s.af_alt;
    case rBC2: return &s.bc_alt;
    case rDE2: return &s.de_alt;
    case rHL2: return &s.hl_alt;
    default: return nullptr;
    }
}

inline bool is_high(Reg r) {
    return r == rA || r == rB || r == rD || r == rH || r == rIXH || r == rIYH;
}
inline bool is_low(Reg r) {
    return r == rF || r == rC || r == rE || r == rL || r == rIXL || r == rIYL;
}

// Works on a copy because pair_of needs a non-const record. With BC = 0x1234, rB gives 0x12, rC
// gives 0x34 and rBC the whole word.
inline uint16_t get_reg(const Z80State& state, Reg r) {
    Z80State s = state;
    if (r == rIFF) return s.iff;
    if (r == rI) return s.i;
    if (r == rR) return s.r;
    const uint16_t v = *pair_of(s, r);
    if (is_high(r)) return v >> 8;
    if (is_low(r)) return v & 0xFF;
    return v;
}

inline void set_reg(Z80State& s, Reg r, uint16_t v) {
    if (r == rIFF)
        s.iff = static_cast<uint8_t>(v);
    else if (r == rI)
        s.i = static_cast<uint8_t>(v);
    else if (r == rR)
        s.r = static_cast<uint8_t>(v);
    else {
        // Writing one half keeps the other: with AF = 0x12D7, setting rA to 0x5A gives 0x5AD7.
        uint16_t& p = *pair_of(s, r);
        if (is_high(r))
            p = static_cast<uint16_t>((p & 0x00FF) | ((v & 0xFF) << 8));
        else if (is_low(r))
            p = static_cast<uint16_t>((p & 0xFF00) | (v & 0xFF));
        else
            p = v;
    }
}

// Values are compared as this text so that failures read in hex. Two digits is the minimum: 7
// gives 0x07 and 0x0100 gives 0x100.
inline std::string hex(unsigned v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", v);
    return text;
}

struct RegValue {
    Reg reg;
    uint16_t value;
};

struct MemBytes {
    uint16_t addr;
    std::vector<uint8_t> bytes;
};

// Only the listed registers are checked, so a case must name each register it cares about,
// including those that should stay unchanged.
inline void expect_regs(const Z80State& s, const std::vector<RegValue>& want) {
    for (const RegValue& w : want)
        EXPECT_EQ(hex(get_reg(s, w.reg)), hex(w.value)) << reg_name(w.reg);
}

inline void expect_mem(const TestBus& bus, const std::vector<MemBytes>& want) {
    for (const MemBytes& m : want) {
        for (std::size_t k = 0; k < m.bytes.size(); ++k) {
            // Wraps like load, so an expected run of bytes may cross from 0xFFFF to 0x0000.
            const auto a = static_cast<uint16_t>(m.addr + k);
            EXPECT_EQ(hex(bus.mem[a]), hex(m.bytes[k])) << "memory at " << hex(a);
        }
    }
}

// Memory cleared, code at kOrg, registers as after reset with pc at kOrg, then init.
inline void prepare(TestBus& bus, Z80State& s, const std::vector<uint8_t>& code,
                    const std::vector<RegValue>& init, const std::vector<MemBytes>& mem = {}) {
    bus.load(kOrg, code);
    // Loaded after the code, so these bytes win where the two overlap.
    for (const MemBytes& m : mem) bus.load(m.addr, m.bytes);
    z80_reset(s);
    s.pc = kOrg;
    // Applied last and in order, so a case can override the starting pc or sp, and a later entry
    // wins over an earlier one for the same register.
    for (const RegValue& v : init) set_reg(s, v.reg, v.value);
}

// One z80_run call on a small program.
struct Case {
    const char* name;
    std::vector<uint8_t> code;
    std::vector<RegValue> init;
    int32_t budget;
    // What is left of the budget, zero or negative once it is used up: two NOPs and LD A,n cost
    // 15, so a budget of 9 ends at -6.
    int32_t result;
    std::vector<RegValue> want;
    std::vector<MemBytes> mem = {};
    std::vector<MemBytes> want_mem = {};
};

// The checks don't stop the case on failure. The machine is returned so that a caller can inspect
// it further.
inline std::unique_ptr<TestBus> run_case(const Case& c) {
    SCOPED_TRACE(c.name);
    auto bus = std::make_unique<TestBus>();
    Z80State s;
    prepare(*bus, s, c.code, c.init, c.mem);
    EXPECT_EQ(z80_run(s, *bus, c.budget), c.result);
    EXPECT_EQ(s.iff & IFF_EI_PENDING, 0) << "EI pending left set";
    expect_regs(s, c.want);
    expect_mem(*bus, c.want_mem);
    return bus;
}

template <std::size_t N> void run_cases(const Case (&cases)[N]) {
    for (const Case& c : cases) run_case(c);
}
