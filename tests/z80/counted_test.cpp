// The scheduler's run loop, z80_run_counted: steps exactly as z80_run with
// a budget of one T-state runs them, each counted as its T-states plus one
// (2 for a HALT), the refresh register following the count, and the stops.
#include "z80/test_bus.h"

#include <algorithm>
#include <memory>

namespace {

// The same, one z80_run call per step.
int32_t stepped(Z80State& s, TestBus& bus, int32_t budget, int32_t base) {
    int32_t counted = 0;
    while (counted < budget) {
        counted += 2 - z80_run(s, bus, 1);
        s.r = static_cast<uint8_t>((s.r & 0xF8) | ((base + counted) & 7));
        if (s.iff & IFF_HALTED) break;
    }
    return counted;
}

// The whole register file, R and the interrupt state included.
bool same_registers(const Z80State& x, const Z80State& y) {
    uint8_t a[z80_register_block_size];
    uint8_t b[z80_register_block_size];
    z80_save_registers(x, a);
    z80_save_registers(y, b);
    return std::equal(a, a + sizeof a, b);
}

struct CountedCase {
    const char* name;
    std::vector<uint8_t> code;
    std::vector<RegValue> init;
    int32_t budget;
    int32_t base;
    int32_t counted;
    std::vector<RegValue> want;
    std::vector<MemBytes> mem = {};
};

// clang-format off
const CountedCase counted_cases[] = {
    {"budget 0 runs nothing", {0x00}, {}, 0, 0, 0, {{rPC, kOrg}}},
    {"negative budget runs nothing", {0x00}, {}, -7, 0, 0, {{rPC, kOrg}}},
    {"NOPs count 5 each", {0x00, 0x00, 0x00, 0x00}, {}, 15, 0, 15, {{rPC, kOrg + 3}}},
    {"the last step may overshoot", {0x00, 0x3E, 0x12, 0x00}, {}, 6, 0, 13,
     {{rPC, kOrg + 3}, {rA, 0x12}}},
    {"taken JR counts 13", {0x18, 0xFE}, {}, 30, 0, 39, {{rPC, kOrg}}},
    {"EI and the next instruction are one step", {0xFB, 0x00, 0x00}, {}, 9, 0, 9,
     {{rPC, kOrg + 2}, {rIFF, IFF_IFF1 | IFF_IFF2}}},
    {"EI then DI is one step", {0xFB, 0xF3}, {}, 9, 0, 9, {{rPC, kOrg + 2}, {rIFF, 0}}},
    {"EI then HALT counts 3 and stops", {0xFB, 0x76, 0x00}, {}, 100, 0, 3,
     {{rPC, kOrg + 1}, {rIFF, IFF_IFF1 | IFF_IFF2 | IFF_HALTED}}},
    {"HALT counts 2 and stops", {0x00, 0x76, 0x00}, {}, 100, 0, 7,
     {{rPC, kOrg + 1}, {rIFF, IFF_HALTED}}},
    {"halted on other code: one step, then the stop", {0x00, 0x00, 0x00}, {{rIFF, IFF_HALTED}},
     100, 0, 5, {{rPC, kOrg + 1}, {rIFF, IFF_HALTED}}},
    {"EI then a prefixed EI (DD FB) is one step", {0xFB, 0xDD, 0xFB, 0x00}, {}, 9, 0, 13,
     {{rPC, kOrg + 3}, {rIFF, IFF_IFF1 | IFF_IFF2}}},
    {"a prefixed EI (DD FB) takes the next instruction along", {0xDD, 0xFB, 0x00, 0x00}, {}, 1,
     0, 13, {{rPC, kOrg + 3}, {rIFF, IFF_IFF1 | IFF_IFF2}}},
    {"a prefixed HALT (DD 76) stops", {0x00, 0xDD, 0x76, 0x00}, {}, 100, 0, 7,
     {{rPC, kOrg + 2}, {rIFF, IFF_HALTED}}},
    {"LDIR: one step per byte", {0xED, 0xB0, 0x00}, {{rHL, 0x2000}, {rDE, 0x3000}, {rBC, 3}},
     61, 0, 61, {{rPC, kOrg + 2}, {rBC, 0}, {rHL, 0x2003}, {rDE, 0x3003}}},
    {"LDIR stopped between bytes", {0xED, 0xB0}, {{rHL, 0x2000}, {rDE, 0x3000}, {rBC, 3}},
     40, 0, 44, {{rPC, kOrg}, {rBC, 1}}},
    {"LDDR: one step per byte, F as each step leaves it", {0xED, 0xB8, 0x00},
     {{rAF, 0x00FF}, {rHL, 0x2002}, {rDE, 0x3002}, {rBC, 3}}, 61, 5, 61,
     {{rPC, kOrg + 2}, {rBC, 0}, {rHL, 0x1FFF}, {rDE, 0x2FFF}, {rF, 0xE9}},
     {{0x2000, {1, 2, 3}}}},
    // The first byte turns the LDIR into ED 00, an 8-cycle no-op; NOPs follow.
    {"LDIR over its own second byte", {0xED, 0xB0, 0x00, 0x00},
     {{rHL, 0x2000}, {rDE, kOrg + 1}, {rBC, 3}}, 100, 0, 101,
     {{rPC, kOrg + 16}, {rBC, 2}, {rDE, kOrg + 2}}, {{0x2000, {0x00, 0x11, 0x22}}}},
    {"LDIR over its first byte", {0xED, 0xB0, 0x00, 0x00},
     {{rHL, 0x2000}, {rDE, kOrg}, {rBC, 3}}, 30, 0, 32,
     {{rPC, kOrg + 2}, {rBC, 2}}, {{0x2000, {0x00, 0x11, 0x22}}}},
    {"CPDR runs to its end in one step", {0xED, 0xB9, 0x00},
     {{rA, 0x55}, {rHL, 0x2003}, {rBC, 4}}, 1, 0, 80, {{rPC, kOrg + 2}, {rBC, 0}}},
    {"a trap that serves nothing is an 8-cycle step", {0xED, 0xFE, 0x00, 0x00}, {}, 5, 0, 9,
     {{rPC, kOrg + 2}}},
    {"an undefined ED pair is an 8-cycle step", {0xED, 0x00, 0x3E, 0x07}, {}, 1, 0, 9,
     {{rPC, kOrg + 2}}},
    {"R takes the low bits of base plus the count", {0x00, 0x00}, {{rR, 0xF8}}, 10, 3, 10,
     {{rR, 0xF8 | ((3 + 10) & 7)}}},
    // After the NOP R is 0x86; LD A,R sees a count of 1 - 9 left: 0x86 + 8 = 0x8E.
    // After it the count is 1 + 15 = 16: low bits 0.
    {"LD A,R sees R as after the last step", {0x00, 0xED, 0x5F}, {{rR, 0x80}}, 15, 1, 15,
     {{rA, 0x8E}, {rR, 0x88}}},
};
// clang-format on

TEST(Z80RunCounted, StepsAsUnderABudgetOfOne) {
    for (const CountedCase& c : counted_cases) {
        SCOPED_TRACE(c.name);
        auto bus = std::make_unique<TestBus>();
        auto ref_bus = std::make_unique<TestBus>();
        Z80State s;
        Z80State ref;
        prepare(*bus, s, c.code, c.init, c.mem);
        prepare(*ref_bus, ref, c.code, c.init, c.mem);
        EXPECT_EQ(z80_run_counted(s, *bus, c.budget, c.base), c.counted);
        EXPECT_EQ(stepped(ref, *ref_bus, c.budget, c.base), c.counted);
        expect_regs(s, c.want);
        EXPECT_TRUE(same_registers(s, ref)) << "registers differ from the stepped run";
        EXPECT_EQ(s.cycles_left, ref.cycles_left);
        EXPECT_TRUE(bus->mem == ref_bus->mem);
        EXPECT_EQ(bus->traps.size(), ref_bus->traps.size());
    }
}

// A bus that asks the loop to stop after its first port output.
struct StoppingBus : TestBus {
    bool stretch_stop() const { return !outs.empty(); }
};

TEST(Z80RunCounted, StopsAfterTheStepThatAsks) {
    auto bus = std::make_unique<StoppingBus>();
    Z80State s;
    // NOP; OUT (0xAF),A; NOP; NOP
    prepare(*bus, s, {0x00, 0xD3, 0xAF, 0x00, 0x00}, {});
    EXPECT_EQ(z80_run_counted(s, *bus, 1000, 0), 5 + 12);
    EXPECT_EQ(s.pc, kOrg + 3);
    // Without asking, the same program runs to the budget.
    auto plain = std::make_unique<TestBus>();
    Z80State t;
    prepare(*plain, t, {0x00, 0xD3, 0xAF, 0x00, 0x00}, {});
    EXPECT_EQ(z80_run_counted(t, *plain, 27, 0), 5 + 12 + 5 + 5);
    // Asked before the run: one step.
    auto asked = std::make_unique<StoppingBus>();
    Z80State u;
    prepare(*asked, u, {0x00, 0x00, 0x00}, {});
    asked->outs.push_back({0x00AF, 0x01});
    EXPECT_EQ(z80_run_counted(u, *asked, 1000, 0), 5);
    EXPECT_EQ(u.pc, kOrg + 1);
}

// A bus that cuts the run into slices; end_with_slice asks, once a given
// port has been read, that the run end with its slice.
struct SlicedBus : TestBus {
    Z80SliceLog log;
    std::array<int32_t, 64> ends{};
    int end_port = -1;
    Z80SliceLog& slice_log() { return log; }
    bool end_with_slice() const {
        return std::any_of(ins.begin(), ins.end(), [&](const PortAccess& p) {
            return static_cast<int>(p.port & 0xFF) == end_port;
        });
    }
};

struct SlicedCase {
    const char* name;
    std::vector<uint8_t> code;
    std::vector<RegValue> init;
    int32_t length; // of each slice
    int32_t slices; // the run spans
    std::vector<MemBytes> mem = {};
};

// clang-format off
const SlicedCase sliced_cases[] = {
    // Each pass stores R as LD A,R saw it: the count within its slice.
    {"LD A,R counts from each slice's start",
     {0x00, 0xED, 0x5F, 0x77, 0x23, 0x18, 0xF9}, {{rHL, 0x2000}}, 29, 12},
    {"slices shorter than the steps of the loop",
     {0xED, 0x5F, 0x77, 0x23, 0x18, 0xFA}, {{rHL, 0x2000}}, 24, 20},
    // Byte steps of 22 cycles across slices of 30: the run's block copy
    // must stop at each slice end as it does at the budget.
    {"LDIR across slice ends", {0xED, 0xB0, 0xED, 0x5F, 0x77, 0x18, 0xFE},
     {{rHL, 0x3000}, {rDE, 0x2000}, {rBC, 40}}, 30, 25, {{0x3000, {1, 2, 3, 4, 5, 6, 7, 8}}}},
};
// clang-format on

// A run across slices ends each where a run of one slice at a time would
// (each with the target its predecessor left), with the same machine.
TEST(Z80RunCounted, SlicesEndWhereSeparateRunsWould) {
    for (const SlicedCase& c : sliced_cases) {
        SCOPED_TRACE(c.name);
        auto bus = std::make_unique<SlicedBus>();
        auto ref_bus = std::make_unique<TestBus>();
        Z80State s;
        Z80State ref;
        prepare(*bus, s, c.code, c.init, c.mem);
        prepare(*ref_bus, ref, c.code, c.init, c.mem);
        std::vector<int32_t> want_ends;
        int32_t total = 0;
        int32_t debt = 0;
        for (int k = 0; k < c.slices; ++k) {
            const int32_t got = z80_run_counted(ref, *ref_bus, c.length - debt, 0);
            debt = got - (c.length - debt);
            total += got;
            want_ends.push_back(total);
        }
        bus->log = {bus->ends.data(), 0, c.length, c.length};
        EXPECT_EQ(z80_run_counted(s, *bus, c.length * c.slices, 0), total);
        EXPECT_EQ(std::vector<int32_t>(bus->ends.begin(), bus->ends.begin() + bus->log.count),
                  want_ends);
        EXPECT_TRUE(same_registers(s, ref)) << "registers differ from the separate runs";
        EXPECT_TRUE(bus->mem == ref_bus->mem);
    }
}

TEST(Z80RunCounted, ASlicedRunEndsWithTheSliceItWasAskedTo) {
    // IN A,(C) with C 0x42 (13 cycles, run out of line, after which the bus
    // is asked), then NOPs: the run ends with the first slice, at 23.
    const std::vector<uint8_t> code = {0xED, 0x78, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    for (const int end_port : {0x42, -1}) {
        SCOPED_TRACE(end_port);
        auto bus = std::make_unique<SlicedBus>();
        Z80State s;
        prepare(*bus, s, code, {{rBC, 0x0042}});
        bus->end_port = end_port;
        bus->log = {bus->ends.data(), 0, 20, 20};
        EXPECT_EQ(z80_run_counted(s, *bus, 40, 0), end_port < 0 ? 43 : 23);
        EXPECT_EQ(bus->log.count, end_port < 0 ? 2 : 1);
        EXPECT_EQ(bus->ends[0], 23);
    }
}

} // namespace
