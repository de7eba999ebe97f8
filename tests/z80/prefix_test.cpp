// The DD and FD index groups, DD CB / FD CB, prefix chains and the ED
// sequences that do nothing.
#include <string>

#include "z80/test_bus.h"

namespace {

// clang-format off
const Case index_cases[] = {
    {"LD IX,nn", {0xDD, 0x21, 0x34, 0x12}, {}, 1, -13, {{rIX, 0x1234}, {rHL, 0}, {rPC, kOrg + 4}}},
    {"LD A,(IY-128)", {0xFD, 0x7E, 0x80}, {{rIY, 0x4080}}, 1, -18, {{rA, 0x77}, {rPC, kOrg + 3}},
     {{0x4000, {0x77}}}},
    {"LD A,n under DD costs the prefix and the load", {0xDD, 0x3E, 0x05, 0x06, 0x09}, {}, 1, -10,
     {{rA, 0x05}, {rB, 0x00}, {rPC, kOrg + 3}}},
    {"DD 00 is an 8 T-state no-op", {0xDD, 0x00, 0x00}, {{rIX, 0x1111}}, 1, -7,
     {{rIX, 0x1111}, {rPC, kOrg + 2}}},
    {"IX+d wraps", {0xDD, 0x7E, 0x01}, {{rIX, 0xFFFF}}, 1, -18, {{rA, 0x5A}}, {{0x0000, {0x5A}}}},
    {"LD IXh,n", {0xDD, 0x26, 0x12}, {{rIX, 0x0034}, {rHL, 0x5678}}, 1, -8, {{rIX, 0x1234}, {rHL, 0x5678}}},
    {"LD IYl,n", {0xFD, 0x2E, 0x99}, {{rIY, 0x1234}}, 1, -8, {{rIY, 0x1299}}},
    {"LD A,IXh", {0xDD, 0x7C}, {{rIX, 0xAB00}}, 1, -8, {{rA, 0xAB}}},
    {"LD B,IYl", {0xFD, 0x45}, {{rIY, 0x00CD}}, 1, -8, {{rB, 0xCD}}},
    {"LD IXh,B", {0xDD, 0x60}, {{rB, 0x5A}, {rIX, 0x0011}, {rHL, 0x2222}}, 1, -8,
     {{rIX, 0x5A11}, {rHL, 0x2222}}},
    {"LD IXh,IXl", {0xDD, 0x65}, {{rIX, 0x1234}}, 1, -8, {{rIX, 0x3434}}},
    {"LD IXh,IXh is a 9 T-state no-op", {0xDD, 0x64}, {{rIX, 0x1234}, {rF, 0xA5}}, 1, -8,
     {{rIX, 0x1234}, {rF, 0xA5}}},
    {"LD H,(IX+5) loads the real H", {0xDD, 0x66, 0x05}, {{rIX, 0x4000}, {rHL, 0x1111}}, 1, -18,
     {{rHL, 0x9911}, {rIX, 0x4000}}, {{0x4005, {0x99}}}},
    {"LD (IX-2),L stores the real L", {0xDD, 0x75, 0xFE}, {{rIX, 0x4002}, {rHL, 0x1234}}, 1, -18,
     {}, {}, {{0x4000, {0x34}}}},
    {"LD (IX+5),n", {0xDD, 0x36, 0x05, 0x42}, {{rIX, 0x4000}}, 1, -18, {{rPC, kOrg + 4}},
     {}, {{0x4005, {0x42}}}},
    {"INC (IX+5)", {0xDD, 0x34, 0x05}, {{rIX, 0x4000}}, 1, -22, {{rF, 0x94}},
     {{0x4005, {0x7F}}}, {{0x4005, {0x80}}}},
    {"DEC (IY-1)", {0xFD, 0x35, 0xFF}, {{rIY, 0x4001}}, 1, -22, {{rF, 0x42}},
     {{0x4000, {0x01}}}, {{0x4000, {0x00}}}},
    {"ADD A,(IX+3)", {0xDD, 0x86, 0x03}, {{rA, 0x01}, {rIX, 0x4000}}, 1, -18, {{rA, 0x80}, {rF, 0x94}},
     {{0x4003, {0x7F}}}},
    {"CP (IY+0)", {0xFD, 0xBE, 0x00}, {{rA, 0x28}, {rIY, 0x4000}}, 1, -18, {{rF, 0x42}},
     {{0x4000, {0x28}}}},
    {"ADD A,IXh", {0xDD, 0x84}, {{rA, 0x01}, {rIX, 0x7F00}}, 1, -8, {{rA, 0x80}, {rF, 0x94}}},
    {"XOR IYl", {0xFD, 0xAD}, {{rA, 0x0F}, {rIY, 0x000F}}, 1, -8, {{rA, 0x00}, {rF, 0x44}}},
    {"INC IXl", {0xDD, 0x2C}, {{rIX, 0x12FF}}, 1, -8, {{rIX, 0x1200}, {rF, 0x50}}},
    {"DEC IXh", {0xDD, 0x25}, {{rIX, 0x8012}}, 1, -8, {{rIX, 0x7F12}, {rF, 0x16}}},
    {"ADD IX,BC", {0xDD, 0x09}, {{rIX, 0x0FFF}, {rBC, 0x0001}, {rHL, 0x5555}}, 1, -14,
     {{rIX, 0x1000}, {rF, 0x10}, {rHL, 0x5555}}},
    {"ADD IX,IX", {0xDD, 0x29}, {{rIX, 0x8000}, {rHL, 0x0001}}, 1, -14, {{rIX, 0x0000}, {rF, 0x01}}},
    {"ADD IY,SP", {0xFD, 0x39}, {{rIY, 0x1000}, {rSP, 0x2000}}, 1, -14, {{rIY, 0x3000}}},
    {"INC IX", {0xDD, 0x23}, {{rIX, 0xFFFF}}, 1, -9, {{rIX, 0x0000}}},
    {"DEC IY", {0xFD, 0x2B}, {{rIY, 0x0000}}, 1, -9, {{rIY, 0xFFFF}}},
    {"LD (nn),IX", {0xDD, 0x22, 0x00, 0x50}, {{rIX, 0xBEEF}}, 1, -19, {}, {}, {{0x5000, {0xEF, 0xBE}}}},
    {"LD IY,(nn)", {0xFD, 0x2A, 0x00, 0x50}, {}, 1, -19, {{rIY, 0x5678}}, {{0x5000, {0x78, 0x56}}}},
    {"PUSH IX", {0xDD, 0xE5}, {{rIX, 0x1234}}, 1, -14, {{rSP, 0xEFFE}}, {}, {{0xEFFE, {0x34, 0x12}}}},
    {"POP IY", {0xFD, 0xE1}, {}, 1, -13, {{rIY, 0x5678}, {rSP, 0xF002}}, {{0xF000, {0x78, 0x56}}}},
    {"EX (SP),IX", {0xDD, 0xE3}, {{rIX, 0x1234}, {rHL, 0x9999}}, 1, -22, {{rIX, 0x5678}, {rHL, 0x9999}},
     {{0xF000, {0x78, 0x56}}}, {{0xF000, {0x34, 0x12}}}},
    {"JP (IX)", {0xDD, 0xE9}, {{rIX, 0x3000}, {rHL, 0x4000}}, 1, -7, {{rPC, 0x3000}}},
    {"LD SP,IY", {0xFD, 0xF9}, {{rIY, 0x8000}}, 1, -9, {{rSP, 0x8000}}},
    {"EX DE,HL under DD swaps the real HL", {0xDD, 0xEB, 0x00}, {{rDE, 0x1111}, {rHL, 0x2222}, {rIX, 0x3333}},
     1, -7, {{rDE, 0x2222}, {rHL, 0x1111}, {rIX, 0x3333}, {rPC, kOrg + 2}}},
    {"EXX under FD swaps the real HL", {0xFD, 0xD9, 0x00}, {{rHL, 0x1111}, {rHL2, 0x2222}, {rIY, 0x3333}},
     1, -7, {{rHL, 0x2222}, {rHL2, 0x1111}, {rIY, 0x3333}}},
    {"JR NZ under DD, not taken", {0xDD, 0x20, 0x10, 0x00}, {{rF, 0x40}}, 1, -10, {{rPC, kOrg + 3}}},
    {"JR NZ under DD, taken", {0xDD, 0x20, 0x10}, {{rF, 0x00}}, 1, -15, {{rPC, kOrg + 0x13}}},
    {"CALL under DD", {0xDD, 0xCD, 0x00, 0x30}, {}, 1, -20, {{rPC, 0x3000}, {rSP, 0xEFFE}},
     {}, {{0xEFFE, {0x04, 0x01}}}},
    {"CALL NZ under FD, taken", {0xFD, 0xC4, 0x00, 0x30}, {{rF, 0x00}}, 1, -20, {{rPC, 0x3000}}},
    {"RET Z under DD, taken", {0xDD, 0xC8}, {{rF, 0x40}}, 1, -14, {{rPC, 0x3000}}, {{0xF000, {0x00, 0x30}}}},
    {"DJNZ under DD, taken", {0xDD, 0x10, 0x10}, {{rB, 2}}, 1, -16, {{rPC, kOrg + 0x13}, {rB, 1}}},

    // chains of prefixes: each but the last is a 4 T-state step of its own
    {"DD DD: the first DD alone", {0xDD, 0xDD, 0x21, 0x00, 0x40}, {}, 1, -3, {{rIX, 0}, {rPC, kOrg + 1}}},
    {"DD DD", {0xDD, 0xDD, 0x21, 0x00, 0x40}, {}, 5, -13, {{rIX, 0x4000}, {rIY, 0}, {rPC, kOrg + 5}}},
    {"FD DD", {0xFD, 0xDD, 0x21, 0x00, 0x40}, {}, 5, -13, {{rIX, 0x4000}, {rIY, 0}, {rPC, kOrg + 5}}},
    {"DD FD", {0xDD, 0xFD, 0x21, 0x00, 0x40}, {}, 5, -13, {{rIY, 0x4000}, {rIX, 0}, {rPC, kOrg + 5}}},
    {"FD FD", {0xFD, 0xFD, 0x21, 0x00, 0x40}, {}, 5, -13, {{rIY, 0x4000}, {rIX, 0}}},
    {"DD DD DD 00", {0xDD, 0xDD, 0xDD, 0x00}, {}, 9, -7, {{rPC, kOrg + 4}}},
    {"DD CB under a chain", {0xFD, 0xDD, 0xCB, 0x01, 0xC6}, {{rIX, 0x4000}, {rIY, 0x5000}}, 5, -22,
     {{rPC, kOrg + 5}}, {}, {{0x4001, {0x01}}, {0x5001, {0x00}}}},

    // DD CB d op / FD CB d op
    {"RLC (IX+2)", {0xDD, 0xCB, 0x02, 0x06}, {{rIX, 0x4000}}, 1, -22, {{rF, 0x05}, {rPC, kOrg + 4}},
     {{0x4002, {0x81}}}, {{0x4002, {0x03}}}},
    {"SLL (IY-1)", {0xFD, 0xCB, 0xFF, 0x36}, {{rIY, 0x4001}}, 1, -22, {{rF, 0x01}},
     {{0x4000, {0x80}}}, {{0x4000, {0x01}}}},
    {"SRL (IY+2) copies into no register", {0xFD, 0xCB, 0x02, 0x3E}, {{rIY, 0x4000}, {rAF, 0x5500}}, 1, -22,
     {{rA, 0x55}, {rF, 0x45}}, {{0x4002, {0x01}}}, {{0x4002, {0x00}}}},
    {"BIT 0,(IX+2), op 46", {0xDD, 0xCB, 0x02, 0x46}, {{rIX, 0x4000}}, 1, -19, {{rF, 0x54}},
     {{0x4002, {0xFE}}}},
    {"BIT 0,(IX+2), op 47", {0xDD, 0xCB, 0x02, 0x47}, {{rIX, 0x4000}, {rA, 0x33}}, 1, -19,
     {{rF, 0x54}, {rA, 0x33}}, {{0x4002, {0xFE}}}},
    {"BIT 7,(IX+2), op 7F", {0xDD, 0xCB, 0x02, 0x7F}, {{rIX, 0x4000}, {rF, 0x01}}, 1, -19, {{rF, 0x91}},
     {{0x4002, {0x80}}}},
    {"SET 0,(IX+2)", {0xDD, 0xCB, 0x02, 0xC6}, {{rIX, 0x4000}, {rF, 0xA5}}, 1, -22, {{rF, 0xA5}},
     {{0x4002, {0x80}}}, {{0x4002, {0x81}}}},
    {"RES 0,(IX-1)", {0xDD, 0xCB, 0xFF, 0x86}, {{rIX, 0x4001}}, 1, -22, {},
     {{0x4000, {0xFF}}}, {{0x4000, {0xFE}}}},
    {"RES 7,(IY+0)", {0xFD, 0xCB, 0x00, 0xBE}, {{rIY, 0x4000}}, 1, -22, {},
     {{0x4000, {0xFF}}}, {{0x4000, {0x7F}}}},
    {"DD CB 02 07 does nothing in 23 T-states", {0xDD, 0xCB, 0x02, 0x07, 0x06, 0x01},
     {{rIX, 0x4000}, {rAF, 0x55FF}}, 24, -6, {{rAF, 0x55FF}, {rB, 0x01}, {rPC, kOrg + 6}},
     {{0x4002, {0x81}}}, {{0x4002, {0x81}}}},
    {"FD CB 02 C7 does nothing in 23 T-states", {0xFD, 0xCB, 0x02, 0xC7, 0x06, 0x01},
     {{rIY, 0x4000}, {rAF, 0x55FF}}, 1, -22, {{rAF, 0x55FF}, {rB, 0x00}, {rPC, kOrg + 4}},
     {{0x4002, {0x81}}}, {{0x4002, {0x81}}}},

    // ED after an index prefix: consumed, the next byte runs unprefixed
    {"DD ED B0 runs OR B", {0xDD, 0xED, 0xB0}, {{rA, 0x01}, {rBC, 0x8000}, {rHL, 0x4000}, {rDE, 0x5000}},
     9, -3, {{rA, 0x81}, {rF, 0x84}, {rBC, 0x8000}, {rHL, 0x4000}, {rDE, 0x5000}, {rPC, kOrg + 3}},
     {{0x4000, {0x99}}}, {{0x5000, {0x00}}}},
    {"DD ED FE runs CP n", {0xDD, 0xED, 0xFE, 0x05}, {{rA, 0x05}}, 9, -6, {{rF, 0x42}, {rPC, kOrg + 4}}},
    {"DD ED costs 8", {0xDD, 0xED, 0xB0}, {{rA, 0x01}}, 1, -7, {{rA, 0x01}, {rPC, kOrg + 2}}},

    // ED chains and the ED opcodes that do nothing
    {"ED ED 44 is NEG", {0xED, 0xED, 0x44}, {{rA, 0x01}}, 5, -7, {{rA, 0xFF}, {rF, 0x93}, {rPC, kOrg + 3}}},
    {"ED ED: the first ED alone", {0xED, 0xED, 0x44}, {{rA, 0x01}}, 1, -3, {{rA, 0x01}, {rPC, kOrg + 1}}},
    {"ED 4C does nothing", {0xED, 0x4C, 0x00}, {{rA, 0x01}}, 1, -7, {{rA, 0x01}, {rPC, kOrg + 2}}},
    {"ED 71 does nothing", {0xED, 0x71, 0x00}, {{rBC, 0x1234}}, 1, -7, {{rPC, kOrg + 2}}},
    {"ED 00 does nothing", {0xED, 0x00, 0x00}, {}, 1, -7, {{rPC, kOrg + 2}}},
};
// clang-format on

TEST(IndexGroups, Cases) {
    // The cases share one table, but they differ in budget. With 1, a single step runs. A larger
    // budget is needed to get past a chain: DD DD 21 with 5 spends 4 on the first DD, has 1 left,
    // and the second DD with its LD costs 14, giving -13.
    for (const Case& c : index_cases) {
        auto bus = run_case(c);
        // No case may write to a port. This matters for ED 71, which has to pass as a no-op.
        EXPECT_TRUE(bus->outs.empty()) << c.name;
        // ED FE is the trap opcode, but in DD ED FE 05 the ED is consumed with the prefix and FE
        // runs as CP 5. A trap recorded here would mean that the ED had still been decoded as a
        // group prefix.
        EXPECT_TRUE(bus->traps.empty()) << c.name;
    }
}

// An instruction that touches none of HL, H, L and (HL) behaves under DD or FD
// exactly as alone, and costs 4 T-states more: the prefix's.
TEST(IndexGroups, OtherInstructionsRunAsUnprefixedForFourMore) {
    // clang-format off
    const std::vector<uint8_t> instructions[] = {
        {0x00}, {0x01, 0x34, 0x12}, {0x02}, {0x03}, {0x04}, {0x05}, {0x06, 0x77}, {0x07}, {0x08},
        {0x0A}, {0x0B}, {0x0F}, {0x10, 0x05}, {0x11, 0x34, 0x12}, {0x12}, {0x13}, {0x17},
        {0x18, 0x05}, {0x1A}, {0x1F}, {0x20, 0x05}, {0x27}, {0x28, 0x05}, {0x2F}, {0x30, 0x05},
        {0x31, 0x00, 0x80}, {0x32, 0x00, 0x50}, {0x33}, {0x37}, {0x38, 0x05}, {0x3A, 0x00, 0x40},
        {0x3C}, {0x3F}, {0x40}, {0x41}, {0x49}, {0x52}, {0x5B}, {0x78}, {0x7F}, {0x80}, {0x88},
        {0x90}, {0x98}, {0xA0}, {0xA8}, {0xB0}, {0xB8}, {0xC0}, {0xC1}, {0xC2, 0x00, 0x30},
        {0xC3, 0x00, 0x30}, {0xC4, 0x00, 0x30}, {0xC5}, {0xC6, 0x10}, {0xC7}, {0xC8}, {0xC9},
        {0xCD, 0x00, 0x30}, {0xCE, 0x01}, {0xD3, 0x10}, {0xD6, 0x01}, {0xD9}, {0xDB, 0x10},
        {0xDE, 0x01}, {0xE6, 0x0F}, {0xEB}, {0xEE, 0xFF}, {0xF1}, {0xF5}, {0xF6, 0x01},
        {0xFE, 0x12}, {0xFF},
    };
    // clang-format on
    const std::vector<RegValue> init = {{rBC, 0x0234}, {rDE, 0x5678}, {rHL, 0x4000},
                                        {rIX, 0x7000}, {rIY, 0x7100}, {rAF2, 0xABCD}};
    // The word at 0xF000, where SP starts, is what RET and POP take: 0x3000. The byte at 0x4000 is
    // read by LD A,(0x4000).
    const std::vector<MemBytes> mem = {{0xF000, {0x00, 0x30}}, {0x4000, {0x5A}}};
    // IX, IY and HL hold three different values, so an instruction that picked the wrong one of
    // them under a prefix would show in the register comparison.
    for (const uint8_t prefix : {0xDD, 0xFD}) {
        // All flags clear and all flags set make the conditional jumps, calls and returns go both
        // ways: JR NZ is taken with 0x00 and falls through with 0xFF.
        for (const uint8_t flags : {0x00, 0xFF}) {
            for (const auto& instruction : instructions) {
                // The trace names the combination, since the comparisons below repeat for every
                // prefix, flag value and instruction.
                SCOPED_TRACE("prefix " + hex(prefix) + " opcode " + hex(instruction[0]) + " F " +
                             hex(flags));
                // alone, one byte later so that relative jumps land in the same place
                auto alone = std::make_unique<TestBus>();
                Z80State a;
                // No code is passed here, because the instruction goes one byte further on.
                // Registers and memory are set up just as for the prefixed run.
                prepare(*alone, a, {}, init, mem);
                // Both runs have the opcode at kOrg + 1, so return addresses agree as well: CALL
                // pushes kOrg + 4 in either.
                alone->load(kOrg + 1, instruction);
                // PC has to be moved along with the code, or the run would start on the byte
                // before it.
                a.pc = kOrg + 1;
                // F is set after the setup because init has no entry for AF; the same is done for
                // the prefixed machine, so that both start with equal flags.
                set_reg(a, rF, flags);
                // With a budget of 1 this runs one instruction and returns 1 minus its cost, which
                // already reflects whether a branch was taken.
                const int32_t alone_result = z80_run(a, *alone, 1);

                auto prefixed = std::make_unique<TestBus>();
                Z80State p;
                // The prefix sits at kOrg and pushes the instruction to kOrg + 1.
                std::vector<uint8_t> code = {prefix};
                code.insert(code.end(), instruction.begin(), instruction.end());
                prepare(*prefixed, p, code, init, mem);
                set_reg(p, rF, flags);
                // A NOP gives -3 alone and -7 here. The comparison also shows that prefix and
                // instruction are one step: if the run ended after the prefix, it would return -3
                // with PC at kOrg + 1.
                EXPECT_EQ(z80_run(p, *prefixed, 1), alone_result - 4);
                // Equal for jumps because the displacement counts from the same address, and for
                // the others because both instructions end at the same byte.
                EXPECT_EQ(hex(p.pc), hex(a.pc));
                // With HL, IX and IY in the list, EX DE,HL and EXX are held to swapping the real
                // HL and leaving the index registers alone.
                for (Reg r : {rAF, rBC, rDE, rHL, rIX, rIY, rSP, rAF2, rBC2, rDE2, rHL2, rIFF})
                    EXPECT_EQ(hex(get_reg(p, r)), hex(get_reg(a, r))) << reg_name(r);
                // LD (0x5000),A writes the first address. The other two are the word just below
                // the initial SP, where PUSH, CALL and RST store.
                for (uint16_t addr : {0x5000, 0xEFFE, 0xEFFF})
                    EXPECT_EQ(hex(prefixed->mem[addr]), hex(alone->mem[addr])) << hex(addr);
                // The recorded accesses are compared as whole lists, so a port read that is
                // missing or doubled under the prefix fails too.
                EXPECT_EQ(prefixed->ins, alone->ins);
                EXPECT_EQ(prefixed->outs, alone->outs);
            }
        }
    }
}

// Tells which second bytes after ED count as no-ops of 8 T-states. Two bytes in the upper range
// are left out on purpose: ED, since ED ED spends 4 T-states on the first byte and decodes again
// from the second, and FE, which is the trap.
bool ed_undefined(int op) {
    // Both ends of the range belong to it.
    auto in = [op](int lo, int hi) { return op >= lo && op <= hi; };
    return in(0x00, 0x3F) || op == 0x4C || op == 0x4E || op == 0x54 || op == 0x55 || op == 0x5C ||
           op == 0x5D || in(0x64, 0x66) || in(0x6C, 0x6E) || op == 0x71 || in(0x74, 0x77) ||
           in(0x7C, 0x7F) || in(0x80, 0x9F) || in(0xA4, 0xA7) || in(0xAC, 0xAF) || in(0xB4, 0xB7) ||
           in(0xBC, 0xBF) || (in(0xC0, 0xFD) && op != 0xED) || op == 0xFF;
}

// Runs each undefined pair once on a machine with distinct register values and checks that nothing
// but PC and the cycle count has moved.
TEST(EdGroup, UndefinedOpcodesAreEightTStateNoOps) {
    // Counts the opcodes really run, so that the test cannot pass by skipping them.
    int count = 0;
    for (int op = 0; op < 256; ++op) {
        if (!ed_undefined(op)) continue;
        ++count;
        SCOPED_TRACE("ED " + hex(op));
        auto bus = std::make_unique<TestBus>();
        Z80State s;
        // The pair is followed by LD B,0x42. If the step went on past the pair, B would change
        // from 0x34 to 0x42. The values are nonzero, so a cleared register would be noticed as
        // well.
        prepare(*bus, s, {0xED, static_cast<uint8_t>(op), 0x06, 0x42},
                {{rAF, 0x12D7},
                 {rBC, 0x3456},
                 {rDE, 0x789A},
                 {rHL, 0x4000},
                 {rIX, 0x4100},
                 {rIY, 0x4200},
                 {rIFF, 0x0D},
                 {rI, 0x33},
                 {rR, 0x44}},
                {{0x4000, {0x81}}});
        // Taken after the setup and before the run, as the run changes s in place.
        const Z80State before = s;
        // A copy of the whole memory, so a stray write is caught at whatever address it lands.
        const auto memory_before = bus->mem;
        // One step of 8 T-states from a budget of 1.
        EXPECT_EQ(z80_run(s, *bus, 1), -7);
        // Both bytes are consumed and the LD B after them has not been started.
        EXPECT_EQ(hex(s.pc), hex(kOrg + 2));
        for (Reg r : {rAF, rBC, rDE, rHL, rIX, rIY, rSP, rAF2, rBC2, rDE2, rHL2, rIFF, rI, rR})
            EXPECT_EQ(hex(get_reg(s, r)), hex(get_reg(before, r))) << reg_name(r);
        EXPECT_TRUE(bus->mem == memory_before);
        EXPECT_TRUE(bus->ins.empty());
        EXPECT_TRUE(bus->outs.empty());
        // The trap opcode is excluded by ed_undefined, so no pair that gets here may reach the
        // trap handler.
        EXPECT_TRUE(bus->traps.empty());
    }
    // 64 from 00 to 3F, 69 in the gaps up to BF, 61 from C0 to FD without ED, and FF make 195. A
    // change to the ranges above has to change this number with it.
    EXPECT_EQ(count, 195);
}

// clang-format off
struct ReportCase {
    const char* name;
    std::vector<uint8_t> code; // ends with B0 (OR B) or 44 (NEG after ED ED)
    // The exact text expected, newline included. An empty string demands that nothing is printed
    // at all.
    std::string output;
    // The extra 1 is what lets the last instruction start: for FD ED B0, 9 - 8 leaves 1, and OR B
    // takes it to 1 - 4 = -3.
    int32_t budget; // what the bytes before the last instruction cost, plus 1
    // What the last instruction leaves of that single T-state: -3 after OR B, -7 after NEG with
    // its 8.
    int32_t result;
    // Proves that the last instruction ran. From A 0x01 and B 0x80, OR B gives 0x81 and NEG gives
    // 0xFF.
    uint8_t a;
};

// The message depends on the prefix directly before ED and gives that prefix's address. In DD FD
// ED the DD is a step of its own at 0100, so the report says 0101 and the budget is 4 + 8 + 1 =
// 13. With DD last in the chain, as in FD DD ED, nothing is printed.
const ReportCase report_cases[] = {
    {"FD ED", {0xFD, 0xED, 0xB0}, "Unrecognized instruction: FD ED at PC=0100\n", 9, -3, 0x81},
    {"DD FD ED", {0xDD, 0xFD, 0xED, 0xB0}, "Unrecognized instruction: FD ED at PC=0101\n", 13, -3, 0x81},
    {"FD FD ED", {0xFD, 0xFD, 0xED, 0xB0}, "Unrecognized instruction: FD ED at PC=0101\n", 13, -3, 0x81},
    {"DD ED is silent", {0xDD, 0xED, 0xB0}, "", 9, -3, 0x81},
    {"FD DD ED is silent", {0xFD, 0xDD, 0xED, 0xB0}, "", 13, -3, 0x81},
    {"ED ED is silent", {0xED, 0xED, 0x44}, "", 5, -7, 0xFF},
    {"undefined ED is silent", {0xED, 0x4C, 0xB0}, "", 9, -3, 0x81},
    {"undefined FD CB is silent", {0xFD, 0xCB, 0x00, 0x07, 0xB0}, "", 24, -3, 0x81},
};
// clang-format on

TEST(IndexGroups, FdEdReportsOnStandardOutput) {
    for (const ReportCase& c : report_cases) {
        SCOPED_TRACE(c.name);
        auto bus = std::make_unique<TestBus>();
        Z80State s;
        prepare(*bus, s, c.code, {{rA, 0x01}, {rBC, 0x8000}});
        // The capture takes everything written to standard output until it is ended, so it is
        // opened just before the run.
        testing::internal::CaptureStdout();
        const int32_t result = z80_run(s, *bus, c.budget);
        // Ends the capture ahead of the first expectation. Otherwise a failure message would go
        // into the captured text instead of the test's output, and the next case could not open a
        // capture of its own.
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(result, c.result);
        // A is the high byte of af; the flags are not compared here.
        EXPECT_EQ(hex(s.af >> 8), hex(c.a));
        // None of the sequences jumps, so PC must stand right after the last byte: every prefix
        // was consumed once and nothing beyond the code was run.
        EXPECT_EQ(hex(s.pc), hex(static_cast<unsigned>(kOrg + c.code.size())));
    }
}

} // namespace
