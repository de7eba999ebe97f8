// Flag tables, DAA and the flag results of the unprefixed, CB and ED groups.
#include "z80/test_bus.h"

namespace {

// Expected values are worked out bit by bit and held against both tables for all 256 bytes. The
// whole byte is compared, so H, N, C and bits 5 and 3 must be 0 in the tables: 0x28 has even
// parity and gives 0x04 in szp_flags, not 0x2C.
TEST(FlagTables, SignZeroParity) {
    for (int v = 0; v < 256; ++v) {
        // S is bit 7 of the value and Z marks zero, so the two exclude each other: 0x80 gives S
        // alone, 0 gives Z alone.
        const int sz = (v & 0x80 ? FLAG_S : 0) | (v == 0 ? FLAG_Z : 0);
        // P/V stands for even parity here. Zero has no bits set, which counts as even, so 0 gets Z
        // and P/V together.
        const int parity_even = __builtin_popcount(static_cast<unsigned>(v)) % 2 == 0;
        EXPECT_EQ(hex(sz_flags[v]), hex(sz)) << "sz_flags of " << v;
        EXPECT_EQ(hex(szp_flags[v]), hex(sz | (parity_even ? FLAG_PV : 0))) << "szp_flags of " << v;
    }
    // The loop takes the bit positions from the FLAG_ constants; these two literals pin the values
    // themselves. Zero is Z (0x40) plus P/V (0x04).
    EXPECT_EQ(hex(szp_flags[0x00]), hex(0x44));
    // A single set bit is odd parity, so P/V stays clear and S is left alone.
    EXPECT_EQ(hex(szp_flags[0x80]), hex(0x80));
}

// One DAA input with the whole AF pair it must leave. For 0x3C with no flags set, the low nibble
// 12 is above 9, so 6 is added: A becomes 0x42, the carry out of the nibble sets H, and two set
// bits make the parity even. F is then 0x14 and af 0x4214.
struct DaaEntry {
    uint8_t a;
    // Each must be 0 or 1, because they are factors in both the table index and the flag masks; a
    // 2 in c would land on the entry for h.
    int c, h, n;
    // A in the high byte and F in the low one, the same layout that rAF compares.
    uint16_t af;
};

// clang-format off
const DaaEntry daa_entries[] = {
    {0x3C, 0, 0, 0, 0x4214}, // 0x15 + 0x27: low nibble above 9
    {0x9A, 0, 0, 0, 0x0055}, // both corrections, result 0
    {0x00, 0, 0, 0, 0x0044},
    {0x99, 0, 0, 0, 0x998C}, // no correction; bit 3 copied from the result
    {0x05, 1, 0, 0, 0x6525}, // carry in: +0x60, bit 5 copied
    {0x0F, 0, 0, 1, 0x090E}, // subtract 6, H cleared
    {0x34, 1, 1, 1, 0xCE9B}, // subtract 0x66, H kept (low nibble below 6)
    {0x3A, 0, 1, 1, 0x3422}, // H in, low nibble not below 6: H out 0
};
// clang-format on

TEST(FlagTables, DaaEntries) {
    // Every entry is checked twice, first in the table itself and then through the instruction, so
    // a failure tells a wrong table value from a wrong lookup.
    for (const DaaEntry& e : daa_entries) {
        // A fills the low eight bits of the index, C is bit 8, H bit 9 and N bit 10, which spans
        // 2048 entries. For A 0x34 with all three flags set it is 52 + 256 + 512 + 1024 = 1844.
        const int index = e.a + 256 * e.c + 512 * e.h + 1024 * e.n;
        EXPECT_EQ(hex(daa_table[index]), hex(e.af))
            << "A=" << hex(e.a) << " C=" << e.c << " H=" << e.h << " N=" << e.n;
        // DAA itself is one lookup on the current A and flags
        const auto f = static_cast<uint8_t>(e.c * FLAG_C | e.h * FLAG_H | e.n * FLAG_N);
        // S, Z and P/V start at 0 in f, so where they appear in the result they come from DAA. The
        // opcode takes 4 T-states, and a budget of 1 therefore ends at 1 - 4 = -3.
        const Case c{"DAA", {0x27}, {{rA, e.a}, {rF, f}}, 1, -3, {{rAF, e.af}}};
        run_case(c);
    }
}

// clang-format off
const Case main_cases[] = {
    {"ADD A,1 overflow", {0xC6, 0x01}, {{rA, 0x7F}}, 1, -6, {{rA, 0x80}, {rF, 0x94}}},
    {"ADD leaves bits 5 and 3 clear", {0xC6, 0x08}, {{rA, 0x20}, {rF, 0x28}}, 1, -6, {{rA, 0x28}, {rF, 0x00}}},
    {"ADD carry out", {0x80}, {{rA, 0xF0}, {rB, 0x20}}, 1, -3, {{rA, 0x10}, {rF, 0x01}}},
    {"ADC with carry in", {0xCE, 0x00}, {{rA, 0x0F}, {rF, 0x01}}, 1, -6, {{rA, 0x10}, {rF, 0x10}}},
    {"SUB 1 from 0", {0xD6, 0x01}, {{rA, 0x00}}, 1, -6, {{rA, 0xFF}, {rF, 0x93}}},
    {"SUB overflow", {0xD6, 0x01}, {{rA, 0x80}}, 1, -6, {{rA, 0x7F}, {rF, 0x16}}},
    {"CP equal", {0xFE, 0x28}, {{rA, 0x28}}, 1, -6, {{rA, 0x28}, {rF, 0x42}}},
    {"CP takes no bits from the operand", {0xFE, 0x28}, {{rA, 0x00}}, 1, -6, {{rA, 0x00}, {rF, 0x93}}},
    {"CP (HL) half borrow", {0xBE}, {{rA, 0x10}, {rHL, 0x4000}}, 1, -6, {{rA, 0x10}, {rF, 0x12}}, {{0x4000, {0x01}}}},
    {"XOR A", {0xAF}, {{rA, 0x5A}, {rF, 0xFF}}, 1, -3, {{rA, 0x00}, {rF, 0x44}}},
    {"SUB A", {0x97}, {{rA, 0x5A}}, 1, -3, {{rA, 0x00}, {rF, 0x42}}},
    {"SBC A,A with carry", {0x9F}, {{rA, 0x10}, {rF, 0x01}}, 1, -3, {{rA, 0xFF}, {rF, 0x93}}},
    {"AND sets H", {0xE6, 0x0F}, {{rA, 0xF0}}, 1, -6, {{rA, 0x00}, {rF, 0x54}}},
    {"OR parity", {0xF6, 0x01}, {{rA, 0x80}}, 1, -6, {{rA, 0x81}, {rF, 0x84}}},
    {"INC B to 0x80", {0x04}, {{rB, 0x7F}, {rF, 0x01}}, 1, -3, {{rB, 0x80}, {rF, 0x95}}},
    {"INC B to 0x80, no carry", {0x04}, {{rB, 0x7F}, {rF, 0x00}}, 1, -3, {{rB, 0x80}, {rF, 0x94}}},
    {"INC L to 0", {0x2C}, {{rL, 0xFF}, {rF, 0x00}}, 1, -3, {{rL, 0x00}, {rF, 0x50}}},
    {"DEC B to 0x7F", {0x05}, {{rB, 0x80}, {rF, 0x01}}, 1, -3, {{rB, 0x7F}, {rF, 0x17}}},
    {"DEC A half borrow", {0x3D}, {{rA, 0x10}, {rF, 0x00}}, 1, -3, {{rA, 0x0F}, {rF, 0x12}}},
    {"INC (HL)", {0x34}, {{rHL, 0x4000}}, 1, -10, {{rF, 0x10}}, {{0x4000, {0x0F}}}, {{0x4000, {0x10}}}},
    {"RLCA keeps S Z P/V and bits 5 3", {0x07}, {{rA, 0x00}, {rF, 0xFF}}, 1, -3, {{rA, 0x00}, {rF, 0xEC}}},
    {"RRCA", {0x0F}, {{rA, 0x01}, {rF, 0x28}}, 1, -3, {{rA, 0x80}, {rF, 0x29}}},
    {"RLA", {0x17}, {{rA, 0x80}, {rF, 0x00}}, 1, -3, {{rA, 0x00}, {rF, 0x01}}},
    {"RRA takes the old carry", {0x1F}, {{rA, 0x01}, {rF, 0x01}}, 1, -3, {{rA, 0x80}, {rF, 0x01}}},
    {"SCF", {0x37}, {{rF, 0xFF}}, 1, -3, {{rF, 0xED}}},
    {"CCF with carry", {0x3F}, {{rF, 0xFF}}, 1, -3, {{rF, 0xFC}}},
    {"CCF without carry", {0x3F}, {{rF, 0x12}}, 1, -3, {{rF, 0x01}}},
    {"CPL", {0x2F}, {{rA, 0x5A}, {rF, 0x00}}, 1, -3, {{rA, 0xA5}, {rF, 0x12}}},
    {"ADD HL,DE half carry", {0x19}, {{rHL, 0x0FFF}, {rDE, 0x0001}, {rF, 0xC5}}, 1, -10,
     {{rHL, 0x1000}, {rF, 0xD4}}},
    {"ADD HL,HL carry", {0x29}, {{rHL, 0x8000}, {rF, 0x00}}, 1, -10, {{rHL, 0x0000}, {rF, 0x01}}},
    {"ADD after ADD and DAA", {0x3E, 0x15, 0xC6, 0x27, 0x27}, {}, 18, 0, {{rA, 0x42}, {rF, 0x14}}},
    {"POP AF takes F as it is, SCF keeps bits 5 and 3", {0xF1, 0x37}, {}, 14, 0, {{rAF, 0x12ED}},
     {{0xF000, {0xFF, 0x12}}}},
    {"EX AF,AF'", {0x08}, {{rAF, 0x1234}, {rAF2, 0x5678}}, 1, -3, {{rAF, 0x5678}, {rAF2, 0x1234}}},
    {"LD leaves flags alone", {0x3E, 0x00}, {{rF, 0xFF}}, 1, -6, {{rA, 0x00}, {rF, 0xFF}}},
};

// The rotates and shifts here set S, Z and P/V from the result, where RLCA and its kin keep them.
// BIT leaves C as it was, sets H, and sets Z and P/V together when the tested bit is 0, hence
// 0x54. RES and SET change no flags, which the odd starting values 0xA5 and 0x5A show.
const Case cb_cases[] = {
    {"SLL (HL)", {0xCB, 0x36}, {{rHL, 0x4000}}, 1, -14, {{rF, 0x01}}, {{0x4000, {0x80}}}, {{0x4000, {0x01}}}},
    {"BIT 7,A set", {0xCB, 0x7F}, {{rA, 0x80}, {rF, 0x00}}, 1, -7, {{rF, 0x90}}},
    {"BIT 7,A keeps C", {0xCB, 0x7F}, {{rA, 0x80}, {rF, 0x01}}, 1, -7, {{rF, 0x91}}},
    {"BIT 0,A clear", {0xCB, 0x47}, {{rA, 0x00}, {rF, 0x00}}, 1, -7, {{rF, 0x54}}},
    {"BIT 0,A clear keeps C", {0xCB, 0x47}, {{rA, 0x00}, {rF, 0x01}}, 1, -7, {{rF, 0x55}}},
    {"BIT 7,(HL) clears bits 5 and 3", {0xCB, 0x7E}, {{rHL, 0x4000}, {rF, 0x28}}, 1, -11, {{rF, 0x90}},
     {{0x4000, {0xFF}}}, {{0x4000, {0xFF}}}},
    {"BIT 3,(HL) set", {0xCB, 0x5E}, {{rHL, 0x4000}}, 1, -11, {{rF, 0x10}}, {{0x4000, {0x08}}}},
    {"RLC B", {0xCB, 0x00}, {{rB, 0x81}}, 1, -7, {{rB, 0x03}, {rF, 0x05}}},
    {"RRC C", {0xCB, 0x09}, {{rC, 0x01}}, 1, -7, {{rC, 0x80}, {rF, 0x81}}},
    {"RL D takes the old carry", {0xCB, 0x12}, {{rD, 0x00}, {rF, 0x01}}, 1, -7, {{rD, 0x01}, {rF, 0x00}}},
    {"RR C takes the old carry", {0xCB, 0x19}, {{rC, 0x00}, {rF, 0x01}}, 1, -7, {{rC, 0x80}, {rF, 0x80}}},
    {"SLA E", {0xCB, 0x23}, {{rE, 0xC0}}, 1, -7, {{rE, 0x80}, {rF, 0x81}}},
    {"SRA A keeps bit 7", {0xCB, 0x2F}, {{rA, 0x81}}, 1, -7, {{rA, 0xC0}, {rF, 0x85}}},
    {"SLL H sets bit 0", {0xCB, 0x34}, {{rH, 0x00}}, 1, -7, {{rH, 0x01}, {rF, 0x00}}},
    {"SRL A", {0xCB, 0x3F}, {{rA, 0x01}, {rF, 0xFE}}, 1, -7, {{rA, 0x00}, {rF, 0x45}}},
    {"RES 3,(HL)", {0xCB, 0x9E}, {{rHL, 0x4000}, {rF, 0xA5}}, 1, -14, {{rF, 0xA5}},
     {{0x4000, {0xFF}}}, {{0x4000, {0xF7}}}},
    {"SET 7,E", {0xCB, 0xFB}, {{rE, 0x00}, {rF, 0x5A}}, 1, -7, {{rE, 0x80}, {rF, 0x5A}}},
    {"SET 0,(HL)", {0xCB, 0xC6}, {{rHL, 0x4000}}, 1, -14, {}, {{0x4000, {0x80}}}, {{0x4000, {0x81}}}},
};

const Case ed_cases[] = {
    {"SBC HL,DE overflow", {0xED, 0x52}, {{rHL, 0x8000}, {rDE, 0x0001}, {rF, 0x00}}, 1, -14,
     {{rHL, 0x7FFF}, {rF, 0x16}}},
    {"SBC HL,BC borrow", {0xED, 0x42}, {{rHL, 0x0000}, {rBC, 0x0000}, {rF, 0x01}}, 1, -14,
     {{rHL, 0xFFFF}, {rF, 0x93}}},
    {"SBC HL,HL zero", {0xED, 0x62}, {{rHL, 0x1234}, {rF, 0x00}}, 1, -14, {{rHL, 0x0000}, {rF, 0x42}}},
    {"ADC HL,HL", {0xED, 0x6A}, {{rHL, 0x8000}, {rF, 0x00}}, 1, -14, {{rHL, 0x0000}, {rF, 0x45}}},
    {"ADC HL,BC overflow", {0xED, 0x4A}, {{rHL, 0x7FFF}, {rBC, 0x0001}, {rF, 0x00}}, 1, -14,
     {{rHL, 0x8000}, {rF, 0x94}}},
    {"ADC HL,SP with carry", {0xED, 0x7A}, {{rHL, 0x00FF}, {rSP, 0x0000}, {rF, 0x01}}, 1, -14,
     {{rHL, 0x0100}, {rF, 0x00}}},
    {"NEG 0x80", {0xED, 0x44}, {{rA, 0x80}}, 1, -7, {{rA, 0x80}, {rF, 0x87}}},
    {"NEG 0", {0xED, 0x44}, {{rA, 0x00}}, 1, -7, {{rA, 0x00}, {rF, 0x42}}},
    {"NEG 1", {0xED, 0x44}, {{rA, 0x01}}, 1, -7, {{rA, 0xFF}, {rF, 0x93}}},
    {"LD A,I zero with IFF2", {0xED, 0x57}, {{rI, 0x00}, {rIFF, 0x08}, {rF, 0x01}}, 1, -8,
     {{rA, 0x00}, {rF, 0x45}}},
    {"LD A,I negative without IFF2", {0xED, 0x57}, {{rI, 0x80}, {rIFF, 0x01}, {rF, 0x00}}, 1, -8,
     {{rA, 0x80}, {rF, 0x80}}},
    {"LD I,A", {0xED, 0x47}, {{rA, 0x3C}, {rF, 0x00}}, 1, -8, {{rI, 0x3C}, {rF, 0x00}}},
    {"RRD", {0xED, 0x67}, {{rHL, 0x4000}, {rA, 0x12}, {rF, 0x01}}, 1, -17, {{rA, 0x14}, {rF, 0x05}},
     {{0x4000, {0x34}}}, {{0x4000, {0x23}}}},
    {"RLD", {0xED, 0x6F}, {{rHL, 0x4000}, {rA, 0x12}, {rF, 0x00}}, 1, -17, {{rA, 0x13}, {rF, 0x00}},
     {{0x4000, {0x34}}}, {{0x4000, {0x42}}}},
    {"LD (nn),BC", {0xED, 0x43, 0x00, 0x50}, {{rBC, 0x1234}}, 1, -19, {}, {}, {{0x5000, {0x34, 0x12}}}},
    {"LD (nn),HL long form", {0xED, 0x63, 0x00, 0x50}, {{rHL, 0xBEEF}}, 1, -19, {}, {}, {{0x5000, {0xEF, 0xBE}}}},
    {"LD HL,(nn) long form", {0xED, 0x6B, 0x00, 0x50}, {}, 1, -19, {{rHL, 0x5678}}, {{0x5000, {0x78, 0x56}}}},
    {"LD SP,(nn)", {0xED, 0x7B, 0xFF, 0xFF}, {}, 1, -19, {{rSP, 0x5678}}, {{0xFFFF, {0x78}}, {0x0000, {0x56}}}},
    {"IM 0", {0xED, 0x46}, {{rIFF, 0x0F}}, 1, -7, {{rIFF, 0x09}}},
    {"IM 1", {0xED, 0x56}, {{rIFF, 0x04}}, 1, -7, {{rIFF, 0x02}}},
    {"IM 2 keeps IFF1 and IFF2", {0xED, 0x5E}, {{rIFF, 0x0B}}, 1, -7, {{rIFF, 0x0D}}},
    {"RETI takes IFF1 from IFF2", {0xED, 0x4D}, {{rIFF, 0x08}}, 1, -13, {{rPC, 0x1234}, {rSP, 0xF002}, {rIFF, 0x09}},
     {{0xF000, {0x34, 0x12}}}},
    {"RETN clears IFF1 from IFF2", {0xED, 0x45}, {{rIFF, 0x01}}, 1, -13, {{rPC, 0x1234}, {rIFF, 0x00}},
     {{0xF000, {0x34, 0x12}}}},
};
// clang-format on

TEST(Flags, Unprefixed) { run_cases(main_cases); }

// A budget of 1 is used up by the CB byte and its opcode together, as one step. Register forms end
// at 1 - 8 = -7, BIT on (HL) at 1 - 12 = -11, and forms that write (HL) back at 1 - 15 = -14.
TEST(Flags, CbGroup) { run_cases(cb_cases); }

// These too run for a single step, so the results give the cost directly: NEG 1 - 8 = -7, the
// 16-bit ADC and SBC 1 - 15 = -14, RRD and RLD 1 - 18 = -17.
TEST(Flags, EdGroup) { run_cases(ed_cases); }

} // namespace
