// The run loop: budget arithmetic, EI/DI/HALT, interrupts, reset, the
// refresh register, the trap hook, port addresses and the register block.
#include <climits>

#include "z80/test_bus.h"

namespace {

// clang-format off
const Case budget_cases[] = {
    {"budget 0 runs nothing", {0x3E, 0x12}, {}, 0, 0, {{rPC, kOrg}, {rA, 0x00}}},
    {"negative budget runs nothing", {0x3E, 0x12}, {}, -5, -5, {{rPC, kOrg}, {rA, 0x00}}},
    {"most negative budget", {0x3E, 0x12}, {}, INT32_MIN, INT32_MIN, {{rPC, kOrg}, {rA, 0x00}}},
    {"NOP in budget 1", {0x00}, {}, 1, -3, {{rPC, kOrg + 1}}},
    {"budget spent exactly", {0x00, 0x00, 0x3E, 0x12}, {}, 8, 0, {{rPC, kOrg + 2}, {rA, 0}}},
    {"runs while budget positive", {0x00, 0x00, 0x3E, 0x12}, {}, 9, -6, {{rPC, kOrg + 4}, {rA, 0x12}}},
    {"JR NZ taken", {0x20, 0x10}, {{rF, 0x00}}, 1, -11, {{rPC, kOrg + 0x12}}},
    {"JR NZ not taken", {0x20, 0x10}, {{rF, 0x40}}, 1, -6, {{rPC, kOrg + 2}}},
    {"JR C taken backwards", {0x38, 0xFE}, {{rF, 0x01}}, 1, -11, {{rPC, kOrg}}},
    {"DJNZ falls through at B=1", {0x10, 0xFE}, {{rB, 1}}, 1, -7, {{rPC, kOrg + 2}, {rB, 0}}},
    {"DJNZ taken", {0x10, 0xFE}, {{rB, 2}}, 1, -12, {{rPC, kOrg}, {rB, 1}}},
    {"DJNZ B=0 wraps and loops", {0x10, 0xFE}, {{rB, 0}}, 1, -12, {{rPC, kOrg}, {rB, 0xFF}}},
    {"RET NZ not taken", {0xC0}, {{rF, 0x40}}, 1, -4, {{rPC, kOrg + 1}, {rSP, 0xF000}}},
    {"RET NZ taken", {0xC0}, {{rF, 0x00}}, 1, -10, {{rPC, 0x1234}, {rSP, 0xF002}},
     {{0xF000, {0x34, 0x12}}}},
    {"CALL NZ taken", {0xC4, 0x00, 0x30}, {{rF, 0x00}}, 1, -16, {{rPC, 0x3000}, {rSP, 0xEFFE}},
     {}, {{0xEFFE, {0x03, 0x01}}}},
    {"CALL NZ not taken", {0xC4, 0x00, 0x30}, {{rF, 0x40}}, 1, -9, {{rPC, kOrg + 3}, {rSP, 0xF000}}},
    {"JP Z taken", {0xCA, 0x00, 0x30}, {{rF, 0x40}}, 1, -9, {{rPC, 0x3000}}},
    {"JP Z not taken", {0xCA, 0x00, 0x30}, {{rF, 0x00}}, 1, -9, {{rPC, kOrg + 3}}},
    {"JP PE taken", {0xEA, 0x00, 0x30}, {{rF, 0x04}}, 1, -9, {{rPC, 0x3000}}},
    {"JP M taken", {0xFA, 0x00, 0x30}, {{rF, 0x80}}, 1, -9, {{rPC, 0x3000}}},
    {"JP P not taken", {0xF2, 0x00, 0x30}, {{rF, 0x80}}, 1, -9, {{rPC, kOrg + 3}}},
    {"RST 38 pushes the next address", {0xFF}, {}, 1, -10, {{rPC, 0x0038}, {rSP, 0xEFFE}},
     {}, {{0xEFFE, {0x01, 0x01}}}},
    {"fetch wraps pc", {}, {{rPC, 0xFFFF}}, 1, -6, {{rA, 0x42}, {rPC, 0x0001}},
     {{0xFFFF, {0x3E}}, {0x0000, {0x42}}}},
    {"JR wraps pc", {}, {{rPC, 0xFFFE}}, 1, -11, {{rPC, 0x0005}}, {{0xFFFE, {0x18, 0x05}}}},
    {"PUSH wraps sp", {0xC5}, {{rBC, 0x1234}, {rSP, 0x0001}}, 1, -10, {{rSP, 0xFFFF}},
     {}, {{0xFFFF, {0x34}}, {0x0000, {0x12}}}},
};

// In iff, 0x01 is IFF1, 0x08 IFF2, 0x02 and 0x04 the mode bits and 0x80 the halted state. EI with
// IFF1 clear must be followed by one more instruction in the same call, even when the budget is
// spent: budget 1 pays for EI and NOP at 4 each and gives -7, and budget 4 gives -4, not 0. With
// IFF1 already set there is nothing to delay, so EI runs alone and gives -3. HALT leaves pc on its
// own 76 byte and drops the remaining budget to 0, while both rows with HALT straight after EI end
// at -1.
const Case ei_di_halt_cases[] = {
    {"EI then NOP in budget 1", {0xFB, 0x00}, {}, 1, -7, {{rPC, kOrg + 2}, {rIFF, 0x09}}},
    {"EI with IFF1 set runs alone", {0xFB, 0x00}, {{rIFF, 0x09}}, 1, -3, {{rPC, kOrg + 1}, {rIFF, 0x09}}},
    {"EI keeps the rest of the budget", {0xFB, 0x00, 0x00, 0x00}, {}, 10, -2, {{rPC, kOrg + 3}, {rIFF, 0x09}}},
    {"EI at the end of the budget", {0xFB, 0x00}, {}, 4, -4, {{rPC, kOrg + 2}, {rIFF, 0x09}}},
    {"EI EI runs no third instruction", {0xFB, 0xFB, 0x00}, {}, 1, -7, {{rPC, kOrg + 2}, {rIFF, 0x09}}},
    {"EI keeps the mode bits", {0xFB, 0x00}, {{rIFF, 0x04}}, 1, -7, {{rIFF, 0x0D}}},
    {"EI under DD", {0xDD, 0xFB, 0x00}, {}, 1, -11, {{rPC, kOrg + 3}, {rIFF, 0x09}}},
    {"EI then DI", {0xFB, 0xF3}, {}, 1, -7, {{rPC, kOrg + 2}, {rIFF, 0x00}}},
    {"EI then DI keeps the budget", {0xFB, 0xF3, 0x00}, {}, 10, -2, {{rPC, kOrg + 3}, {rIFF, 0x00}}},
    {"DI with interrupts on", {0xF3}, {{rIFF, 0x0B}}, 1, -3, {{rIFF, 0x02}}},
    {"DI under FD after EI", {0xFB, 0xFD, 0xF3, 0x00}, {}, 1, -11, {{rPC, kOrg + 3}, {rIFF, 0x00}}},
    {"HALT", {0x76}, {}, 100, 0, {{rPC, kOrg}, {rIFF, 0x80}}},
    {"HALT after work drops the budget", {0x00, 0x76}, {}, 100, 0, {{rPC, kOrg + 1}, {rIFF, 0x80}}},
    {"EI then HALT", {0xFB, 0x76}, {}, 1, -1, {{rPC, kOrg + 1}, {rIFF, 0x89}}},
    {"EI then HALT, large budget", {0xFB, 0x76}, {}, 100, -1, {{rPC, kOrg + 1}, {rIFF, 0x89}}},
    {"DD HALT stays on the 76 byte", {0xDD, 0x76}, {}, 100, 0, {{rPC, kOrg + 1}, {rIFF, 0x80}}},
    {"FD HALT stays on the 76 byte", {0xFD, 0x76}, {}, 100, 0, {{rPC, kOrg + 1}, {rIFF, 0x80}}},
};
// clang-format on

TEST(RunLoop, Budget) { run_cases(budget_cases); }

// run_case also checks after each row that no pending EI is left, so the rows list only the final
// iff value.
TEST(RunLoop, EiDiHalt) { run_cases(ei_di_halt_cases); }

// The call must end after the instruction behind EI with IFF1 already set, or a caller that
// requests interrupts between calls would be refused here.
TEST(RunLoop, EiThenNopLetsTheNextInterruptIn) {
    TestBus bus;
    Z80State s;
    prepare(bus, s, {0xFB, 0x00, 0x00}, {});
    // EI and NOP cost 8 T-states, so budget 1 ends at -7 with pc at 0x0102.
    ASSERT_EQ(z80_run(s, bus, 1), -7);
    z80_interrupt(s, bus, 0xFF);
    EXPECT_EQ(hex(s.pc), hex(0x0038));
    EXPECT_EQ(hex(s.sp), hex(0xEFFE));
    // The pushed return address is 0x0102, low byte at the lower address: 0x02 at 0xEFFE and 0x01
    // at 0xEFFF. The second NOP has therefore not run yet.
    EXPECT_EQ(hex(bus.mem[0xEFFE]), hex(0x02));
    EXPECT_EQ(hex(bus.mem[0xEFFF]), hex(0x01));
}

// A halted processor keeps pc on the HALT byte, so each further call meets it again, returns 0 and
// changes nothing. Only the interrupt request moves pc on.
TEST(RunLoop, HaltRepeatsUntilAnInterrupt) {
    TestBus bus;
    Z80State s;
    prepare(bus, s, {0x76, 0x3E, 0x12}, {});
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(z80_run(s, bus, 1), 0);
        EXPECT_EQ(hex(s.pc), hex(kOrg));
        EXPECT_EQ(hex(s.iff), hex(IFF_HALTED));
    }
    z80_interrupt(s, bus, 0xFF); // refused (IFF1 clear) but ends the halt
    EXPECT_EQ(hex(s.pc), hex(kOrg + 1));
    EXPECT_EQ(hex(s.sp), hex(0xF000));
    // The instruction after HALT is LD A,0x12 at 7 T-states, so 1 - 7 = -6 shows that execution
    // really resumed.
    EXPECT_EQ(z80_run(s, bus, 1), -6);
    EXPECT_EQ(hex(s.af >> 8), hex(0x12));
}

// A prefixed HALT waits on its second byte, not on the prefix. Stepping over it then takes one
// byte, as for a plain HALT, and the return address is right without knowing that a prefix was
// there.
TEST(RunLoop, PrefixedHaltResumesAfterThe76Byte) {
    TestBus bus;
    Z80State s;
    // 0x0B sets IFF1, IFF2 and mode 1, so the request is accepted and goes to 0x0038 whatever byte
    // comes with it.
    prepare(bus, s, {0xDD, 0x76}, {{rIFF, 0x0B}});
    ASSERT_EQ(z80_run(s, bus, 1), 0);
    ASSERT_EQ(hex(s.pc), hex(kOrg + 1));
    z80_interrupt(s, bus, 0xFF);
    EXPECT_EQ(hex(s.pc), hex(0x0038));
    // The pushed word is put together from its two bytes and must be 0x0102, just past the 76
    // byte. A return to 0x0101 would halt again.
    EXPECT_EQ(hex(bus.mem[0xEFFE] | (bus.mem[0xEFFF] << 8)), hex(kOrg + 2));
}

// clang-format off
struct InterruptCase {
    const char* name;
    std::vector<RegValue> init;
    // What the interrupting device supplies: an opcode in mode 0, the low half of the vector
    // address in mode 2, without effect on the target in mode 1. Z80_NMI asks for the non-maskable
    // interrupt instead.
    uint16_t code;
    std::vector<RegValue> want;
    // Both memory lists default to empty, so a row that needs neither can stop after its
    // registers.
    std::vector<MemBytes> mem = {};
    std::vector<MemBytes> want_mem = {};
};

// Acceptance pushes pc and clears IFF1 and IFF2 but keeps the mode bits, so iff 0x0B becomes 0x02.
// NMI clears IFF1 alone, so 0x09 becomes 0x08. In mode 0 an RST byte gives its own target, 0xEF
// giving 0x0028, while the other bytes tried push pc and leave it unchanged. In mode 2, I = 0x12
// and code 0xFF select address 0x12FF, where the bytes 78 56 give pc 0x5678. When halted, pc first
// steps past the HALT, so 0x1001 is pushed for a halt at 0x1000.
const InterruptCase interrupt_cases[] = {
    {"mode 0, RST 38", {{rIFF, 0x09}, {rPC, 0x1234}}, 0xFF,
     {{rPC, 0x0038}, {rSP, 0xEFFE}, {rIFF, 0x00}}, {}, {{0xEFFE, {0x34, 0x12}}}},
    {"mode 0, RST 10", {{rIFF, 0x09}, {rPC, 0x1234}}, 0xD7, {{rPC, 0x0010}, {rSP, 0xEFFE}}},
    {"mode 0, RST 00", {{rIFF, 0x09}, {rPC, 0x1234}}, 0xC7, {{rPC, 0x0000}, {rSP, 0xEFFE}}},
    {"mode 0, RST 08", {{rIFF, 0x09}, {rPC, 0x1234}}, 0xCF, {{rPC, 0x0008}, {rSP, 0xEFFE}}},
    {"mode 0, byte 00 keeps pc", {{rIFF, 0x09}, {rPC, 0x1234}}, 0x00,
     {{rPC, 0x1234}, {rSP, 0xEFFE}, {rIFF, 0x00}}, {}, {{0xEFFE, {0x34, 0x12}}}},
    {"mode 0, byte C9 keeps pc", {{rIFF, 0x09}, {rPC, 0x1234}}, 0xC9, {{rPC, 0x1234}, {rSP, 0xEFFE}}},
    {"mode 0, high byte of the code ignored", {{rIFF, 0x09}, {rPC, 0x1234}}, 0x12EF,
     {{rPC, 0x0028}, {rSP, 0xEFFE}}},
    {"mode 1", {{rIFF, 0x0B}, {rPC, 0x1234}}, 0x00, {{rPC, 0x0038}, {rSP, 0xEFFE}, {rIFF, 0x02}},
     {}, {{0xEFFE, {0x34, 0x12}}}},
    {"mode 2", {{rIFF, 0x0D}, {rPC, 0x1234}, {rI, 0x12}}, 0xFF,
     {{rPC, 0x5678}, {rSP, 0xEFFE}, {rIFF, 0x04}}, {{0x12FF, {0x78, 0x56}}}, {{0xEFFE, {0x34, 0x12}}}},
    {"mode 2 wins over mode 1", {{rIFF, 0x0F}, {rPC, 0x1234}, {rI, 0x40}}, 0x10,
     {{rPC, 0x5678}, {rIFF, 0x06}}, {{0x4010, {0x78, 0x56}}}},
    {"mode 2 vector wraps", {{rIFF, 0x0D}, {rPC, 0x1234}, {rI, 0xFF}}, 0xFF,
     {{rPC, 0xABCD}}, {{0xFFFF, {0xCD}}, {0x0000, {0xAB}}}},
    {"refused: IFF1 clear", {{rIFF, 0x0A}, {rPC, 0x1234}}, 0xFF,
     {{rPC, 0x1234}, {rSP, 0xF000}, {rIFF, 0x0A}}, {}, {{0xEFFE, {0x00, 0x00}}}},
    {"refused while halted ends the halt", {{rIFF, 0x80}, {rPC, 0x1000}}, 0xFF,
     {{rPC, 0x1001}, {rSP, 0xF000}, {rIFF, 0x00}}, {}, {{0xEFFE, {0x00, 0x00}}}},
    {"accepted while halted", {{rIFF, 0x8B}, {rPC, 0x1000}}, 0xFF,
     {{rPC, 0x0038}, {rSP, 0xEFFE}, {rIFF, 0x02}}, {}, {{0xEFFE, {0x01, 0x10}}}},
    {"push wraps sp", {{rIFF, 0x09}, {rPC, 0x1234}, {rSP, 0x0000}}, 0xFF,
     {{rSP, 0xFFFE}}, {}, {{0xFFFE, {0x34, 0x12}}}},
    {"NMI with IFF1 set keeps IFF2", {{rIFF, 0x09}, {rPC, 0x1234}}, Z80_NMI,
     {{rPC, 0x0066}, {rSP, 0xEFFE}, {rIFF, 0x08}}, {}, {{0xEFFE, {0x34, 0x12}}}},
    {"NMI with IFF1 clear", {{rIFF, 0x00}, {rPC, 0x1234}}, Z80_NMI,
     {{rPC, 0x0066}, {rSP, 0xEFFE}, {rIFF, 0x00}}},
    {"NMI keeps the mode", {{rIFF, 0x0D}, {rPC, 0x1234}}, Z80_NMI, {{rPC, 0x0066}, {rIFF, 0x0C}}},
    {"NMI while halted", {{rIFF, 0x89}, {rPC, 0x1000}}, Z80_NMI,
     {{rPC, 0x0066}, {rIFF, 0x08}}, {}, {{0xEFFE, {0x01, 0x10}}}},
};
// clang-format on

TEST(Interrupts, Acceptance) {
    for (const InterruptCase& c : interrupt_cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new zeroed machine, so bytes pushed by one row can't satisfy the next.
        // It lives on the heap because it holds the whole 64 KB.
        auto bus = std::make_unique<TestBus>();
        Z80State s;
        prepare(*bus, s, {}, c.init, c.mem);
        // Reset leaves this counter at 0, so a non-zero value is set after prepare. Otherwise an
        // interrupt that cleared the counter would go unnoticed.
        s.cycles_left = 123;
        z80_interrupt(s, *bus, c.code);
        expect_regs(s, c.want);
        expect_mem(*bus, c.want_mem);
        EXPECT_EQ(s.cycles_left, 123) << "interrupts charge no T-states";
    }
}

// A request made while IFF1 is clear is lost. If it were remembered, it would be taken once EI
// takes effect, pushing a return address and sending pc to 0x0038.
TEST(Interrupts, RefusedRequestIsNotLatched) {
    TestBus bus;
    Z80State s;
    prepare(bus, s, {0xFB, 0x00, 0x00}, {});
    z80_interrupt(s, bus, 0xFF);
    ASSERT_EQ(z80_run(s, bus, 1), -7);
    // IFF1 is set by now, which gives a remembered request its chance. The second NOP runs
    // instead: 1 - 4 = -3, pc reaches 0x0103 and sp has not moved.
    ASSERT_EQ(z80_run(s, bus, 1), -3);
    EXPECT_EQ(hex(s.pc), hex(kOrg + 3));
    EXPECT_EQ(hex(s.sp), hex(0xF000));
}

// NMI clears IFF1 but leaves IFF2 as the saved copy, and RETN copies it back, so iff goes from
// 0x09 to 0x08 and returns to 0x09.
TEST(Interrupts, NmiThenRetnRestoresIff1) {
    TestBus bus;
    Z80State s;
    prepare(bus, s, {}, {{rIFF, 0x09}, {rPC, 0x1234}}, {{0x0066, {0xED, 0x57, 0xED, 0x45}}});
    z80_interrupt(s, bus, Z80_NMI);
    ASSERT_EQ(hex(s.iff), hex(0x08));
    EXPECT_EQ(z80_run(s, bus, 1), -8); // LD A,I shows IFF2 in P/V
    EXPECT_EQ(hex(s.af & FLAG_PV), hex(FLAG_PV));
    EXPECT_EQ(z80_run(s, bus, 1), -13); // RETN
    EXPECT_EQ(hex(s.pc), hex(0x1234));
    EXPECT_EQ(hex(s.sp), hex(0xF000));
    EXPECT_EQ(hex(s.iff), hex(0x09));
}

// Registers are filled through z80_load_registers, and the two cycle counters by hand because the
// register block doesn't carry them. The filler bytes run upwards from 0xA5 without reaching zero,
// so a register that reset forgot shows up as non-zero.
TEST(Reset, Values) {
    Z80State s;
    uint8_t junk[z80_register_block_size];
    for (std::size_t k = 0; k < z80_register_block_size; ++k)
        junk[k] = static_cast<uint8_t>(0xA5 + k);
    z80_load_registers(s, junk);
    s.cycles_left = 77;
    s.cycles_saved = -9;
    z80_reset(s);
    // SP is left out of this list because reset gives it 0xF000, not zero.
    for (Reg r : {rAF, rBC, rDE, rHL, rIX, rIY, rPC, rAF2, rBC2, rDE2, rHL2, rIFF, rI, rR})
        EXPECT_EQ(get_reg(s, r), 0) << reg_name(r);
    EXPECT_EQ(hex(s.sp), hex(0xF000));
    EXPECT_EQ(s.cycles_left, 0);
    EXPECT_EQ(s.cycles_saved, 0);
}

// clang-format off
const Case refresh_cases[] = {
    {"fetches leave R alone", {0x00, 0xCB, 0x00, 0xDD, 0x21, 0x00, 0x00, 0xED, 0x44, 0xFD, 0xCB, 0x00, 0x06, 0x76},
     {{rR, 0x42}}, 1000, 0, {{rR, 0x42}, {rPC, kOrg + 13}}},
    {"LD R,A", {0x3E, 0x5A, 0xED, 0x4F}, {}, 16, 0, {{rR, 0x5A}, {rPC, kOrg + 4}}},
    {"LD A,R adds the T-states spent", {0xED, 0x5F}, {{rR, 0x85}}, 1, -8,
     {{rR, 0x8D}, {rA, 0x8D}, {rF, 0x80}}},
    {"LD A,R wraps in seven bits", {0xED, 0x5F}, {{rR, 0x7F}, {rIFF, 0x08}, {rF, 0x01}}, 1, -8,
     {{rR, 0x07}, {rA, 0x07}, {rF, 0x05}}},
    {"LD A,R with budget left", {0xED, 0x5F, 0x76}, {{rR, 0x00}}, 50, 0,
     {{rR, 0x57}, {rA, 0x57}, {rF, 0x00}}},
    {"LD A,R at the end of the budget", {0xED, 0x5F}, {{rR, 0x80}, {rF, 0xFF}}, 9, 0,
     {{rR, 0x80}, {rA, 0x80}, {rF, 0x81}}},
};
// clang-format on

TEST(Refresh, Rules) { run_cases(refresh_cases); }

// A trap that matches nothing is the processor's 8 T-state no-op.
TEST(Trap, HookSeesPcPastThePair) {
    // The hook must find pc already past the ED FE pair and the other registers as they were
    // before it.
    TestBus bus;
    Z80State s;
    prepare(bus, s, {0xED, 0xFE, 0x3E, 0x07},
            {{rAF, 0x12D7}, {rBC, 0x3344}, {rHL, 0x5566}, {rIX, 0x7788}, {rIFF, 0x0B}});
    const Z80State before = s;
    // The unmatched trap takes 8 of the 9 T-states. The one left is enough to start LD A,0x07,
    // which costs 7 and gives -6.
    EXPECT_EQ(z80_run(s, bus, 9), -6);
    // This must stop the test on failure, since the next line indexes the list.
    ASSERT_EQ(bus.traps.size(), 1u);
    const Z80State& seen = bus.traps[0];
    EXPECT_EQ(hex(seen.pc), hex(kOrg + 2));
    // PC is missing here because it is the one register that should differ; it has its own check
    // above.
    for (Reg r : {rAF, rBC, rDE, rHL, rIX, rIY, rSP, rAF2, rBC2, rDE2, rHL2, rIFF, rI, rR})
        EXPECT_EQ(hex(get_reg(seen, r)), hex(get_reg(before, r))) << reg_name(r);
    EXPECT_EQ(hex(s.af), hex(0x07D7)); // flags untouched by the trap
    EXPECT_EQ(hex(s.pc), hex(kOrg + 4));
}

// Here the trap serves as a probe inside the instruction that follows EI, a moment that can't be
// observed from outside z80_run. EI costs 4 and the trap 8, so budget 1 ends at -11.
TEST(Trap, InstructionAfterEiRunsWithIff1StillClear) {
    TestBus bus;
    Z80State s;
    prepare(bus, s, {0xFB, 0xED, 0xFE, 0x00}, {});
    EXPECT_EQ(z80_run(s, bus, 1), -11);
    ASSERT_EQ(bus.traps.size(), 1u);
    // EI sets IFF2 at once but only marks IFF1 as pending. When this instruction is done, the mark
    // is gone and IFF1 is set.
    EXPECT_EQ(hex(bus.traps[0].iff), hex(IFF_IFF2 | IFF_EI_PENDING));
    EXPECT_EQ(hex(s.iff), hex(IFF_IFF1 | IFF_IFF2));
    EXPECT_EQ(hex(s.pc), hex(kOrg + 3));
}

// A hook that sends pc elsewhere has handled the trap, and the 8 T-states are then not charged.
// The whole budget of 1 is left for LD B,0x42 at 0x0300, so the result is 1 - 7 = -6.
TEST(Trap, HookCanMovePc) {
    TestBus bus;
    Z80State s;
    prepare(bus, s, {0xED, 0xFE, 0x3E, 0x07}, {}, {{0x0300, {0x06, 0x42}}});
    bus.trap_new_pc = 0x0300;
    EXPECT_EQ(z80_run(s, bus, 1), -6);
    EXPECT_EQ(bus.traps.size(), 1u);
    EXPECT_EQ(hex(s.bc >> 8), hex(0x42));
    // A is still 0, so the LD A,0x07 placed behind the trap was skipped.
    EXPECT_EQ(hex(s.af >> 8), hex(0x00));
    EXPECT_EQ(hex(s.pc), hex(0x0302));
}

// clang-format off
struct PortCase {
    const char* name;
    std::vector<uint8_t> code;
    std::vector<RegValue> init;
    // Bytes the bus hands out to successive reads; ins below lists the accesses expected to
    // result.
    std::vector<uint8_t> in_bytes;
    int32_t result;
    std::vector<RegValue> want;
    std::vector<PortAccess> ins;
    std::vector<PortAccess> outs;
};

// The immediate forms build the port from A and the operand, so A = 0x12 with operand 0x34 gives
// 0x1234, and IN leaves the flags alone. The (C) forms put all of BC on the address, cost one
// T-state more, and their IN sets flags from the byte while keeping carry. Reading 0x00 with F =
// 0xFF gives 0x45: zero, even parity and the old carry. Reading 0x81 gives 0x84: sign and even
// parity.
const PortCase port_cases[] = {
    {"IN A,(n) puts A in the high byte", {0xDB, 0x34}, {{rA, 0x12}, {rF, 0xFF}}, {0x99}, -10,
     {{rA, 0x99}, {rF, 0xFF}}, {{0x1234, 0x99}}, {}},
    {"OUT (n),A puts A in the high byte", {0xD3, 0x78}, {{rA, 0x56}}, {}, -10, {}, {}, {{0x5678, 0x56}}},
    {"IN B,(C) uses BC", {0xED, 0x40}, {{rBC, 0x1234}, {rF, 0xFF}}, {0x00}, -11,
     {{rB, 0x00}, {rC, 0x34}, {rF, 0x45}}, {{0x1234, 0x00}}, {}},
    {"IN A,(C)", {0xED, 0x78}, {{rBC, 0xABCD}, {rF, 0x00}}, {0x81}, -11,
     {{rA, 0x81}, {rF, 0x84}}, {{0xABCD, 0x81}}, {}},
    {"IN (C) stores nothing", {0xED, 0x70}, {{rBC, 0x1234}, {rAF, 0x5500}, {rHL, 0x6677}}, {0x80}, -11,
     {{rA, 0x55}, {rF, 0x80}, {rBC, 0x1234}, {rHL, 0x6677}}, {{0x1234, 0x80}}, {}},
    {"OUT (C),A", {0xED, 0x79}, {{rBC, 0xABCD}, {rA, 0x11}}, {}, -11, {}, {}, {{0xABCD, 0x11}}},
    {"OUT (C),B", {0xED, 0x41}, {{rBC, 0x1234}}, {}, -11, {}, {}, {{0x1234, 0x12}}},
    {"OUT (C),L", {0xED, 0x69}, {{rBC, 0x1234}, {rHL, 0x5678}}, {}, -11, {}, {}, {{0x1234, 0x78}}},
};
// clang-format on

TEST(Ports, AddressForms) {
    for (const PortCase& c : port_cases) {
        SCOPED_TRACE(c.name);
        auto bus = std::make_unique<TestBus>();
        Z80State s;
        prepare(*bus, s, c.code, c.init);
        bus->in_bytes = c.in_bytes;
        EXPECT_EQ(z80_run(s, *bus, 1), c.result);
        expect_regs(s, c.want);
        // Comparing the whole lists also catches an extra, missing or repeated access, and an IN
        // that wrote or an OUT that read.
        EXPECT_EQ(bus->ins, c.ins);
        EXPECT_EQ(bus->outs, c.outs);
    }
}

TEST(RegisterBlock, LayoutAndRoundTrip) {
    Z80State s;
    s.af = 0x0102, s.bc = 0x0304, s.de = 0x0506, s.hl = 0x0708, s.ix = 0x090A, s.iy = 0x0B0C;
    s.pc = 0x0D0E, s.sp = 0x0F10, s.af_alt = 0x1112, s.bc_alt = 0x1314, s.de_alt = 0x1516;
    s.hl_alt = 0x1718, s.iff = 0xA9, s.i = 0x1A, s.r = 0x1B;
    const uint8_t expected[z80_register_block_size] = {
        0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07, 0x0A, 0x09, 0x0C, 0x0B, 0x0E, 0x0D,
        0x10, 0x0F, 0x12, 0x11, 0x14, 0x13, 0x16, 0x15, 0x18, 0x17, 0xA9, 0x1A, 0x1B};
    // The extra byte at the end is a guard: it must still hold 0x5C after the save.
    uint8_t block[z80_register_block_size + 1];
    block[z80_register_block_size] = 0x5C;
    z80_save_registers(s, block);
    for (std::size_t k = 0; k < z80_register_block_size; ++k)
        EXPECT_EQ(hex(block[k]), hex(expected[k])) << "byte " << k;
    EXPECT_EQ(hex(block[z80_register_block_size]), hex(0x5C)) << "wrote past the block";

    Z80State back;
    // The cycle counters are not part of the block, so loading one must leave these values in
    // place.
    back.cycles_left = 55;
    back.cycles_saved = 66;
    // Loading from the expected bytes and not from the saved block keeps the two directions
    // independent. Matching mistakes in save and load would otherwise cancel out.
    z80_load_registers(back, expected);
    for (Reg r : {rAF, rBC, rDE, rHL, rIX, rIY, rPC, rSP, rAF2, rBC2, rDE2, rHL2, rIFF, rI, rR})
        EXPECT_EQ(hex(get_reg(back, r)), hex(get_reg(s, r))) << reg_name(r);
    EXPECT_EQ(back.cycles_left, 55);
    EXPECT_EQ(back.cycles_saved, 66);
}

} // namespace
