/*
 * Checks the Z80 disassembler, first against a table of byte sequences with their expected text
 * and length, then by sweeps over the opcode space. The sweeps need no expected text for each
 * opcode: they compare related encodings with each other, such as DD with FD or CB with DD CB, and
 * check limits that hold for any input. The last tests cover the line formatter, which fetches its
 * bytes through a callback and returns the length that leads to the next line. z80_disassemble is
 * given four bytes in each call, the longest instruction, even when it uses fewer.
 */
#include "tools/disasm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One instruction for z80_disassemble. Bytes after the instruction are zero padding, and length is
// the number of bytes consumed, prefixes included.
struct Case {
    std::array<uint8_t, 4> bytes;
    const char* text;
    int length;
};

// Runs the disassembler into a buffer of the size it asks for and returns a copy, so the result
// outlives the buffer. The length is stored only when the caller passes a pointer.
std::string disassemble(const std::array<uint8_t, 4>& bytes, int* length = nullptr) {
    char text[disasm_text_size];
    const int n = z80_disassemble(text, bytes.data());
    if (length) *length = n;
    return text;
}

// clang-format off
const Case cases[] = {
    // unprefixed
    {{0x00, 0, 0, 0}, "NOP", 1},
    {{0x76, 0, 0, 0}, "HALT", 1},
    {{0x21, 0x34, 0x12, 0}, "LD HL,1234h", 3},
    {{0x22, 0x34, 0x12, 0}, "LD (1234h),HL", 3},
    {{0x2A, 0xCD, 0xAB, 0}, "LD HL,(ABCDh)", 3},
    {{0x3A, 0x00, 0x80, 0}, "LD A,(8000h)", 3},
    {{0x08, 0, 0, 0}, "EX AF,AF'", 1},
    {{0x36, 0x5A, 0, 0}, "LD (HL),5Ah", 2},
    {{0x18, 0xFE, 0, 0}, "JR -02h", 2},
    {{0x10, 0x7F, 0, 0}, "DJNZ +7Fh", 2},
    {{0x38, 0x80, 0, 0}, "JR C,-80h", 2},
    {{0x20, 0x00, 0, 0}, "JR NZ,+00h", 2},
    {{0x28, 0xFF, 0, 0}, "JR Z,-01h", 2},
    {{0x30, 0x10, 0, 0}, "JR NC,+10h", 2},
    {{0xD3, 0xA0, 0, 0}, "OUTA (A0h)", 2},
    {{0xDB, 0x10, 0, 0}, "INA (10h)", 2},
    {{0xE3, 0, 0, 0}, "EX HL,(SP)", 1},
    {{0xE9, 0, 0, 0}, "LD PC,HL", 1},
    {{0xEB, 0, 0, 0}, "EX DE,HL", 1},
    {{0x80, 0, 0, 0}, "ADD B", 1},
    {{0x86, 0, 0, 0}, "ADD (HL)", 1},
    {{0xC6, 0x12, 0, 0}, "ADD 12h", 2},
    {{0x8E, 0, 0, 0}, "ADC (HL)", 1},
    {{0xCE, 0xFF, 0, 0}, "ADC FFh", 2},
    {{0x9F, 0, 0, 0}, "SBC A", 1},
    {{0xDE, 0x05, 0, 0}, "SBC 05h", 2},
    {{0x90, 0, 0, 0}, "SUB B", 1},
    {{0xFE, 0x7F, 0, 0}, "CP 7Fh", 2},
    {{0xB6, 0, 0, 0}, "OR (HL)", 1},
    {{0xC2, 0x34, 0x12, 0}, "JP NZ,1234h", 3},
    {{0xC3, 0x00, 0x01, 0}, "JP 0100h", 3},
    {{0xCD, 0x05, 0x00, 0}, "CALL 0005h", 3},
    {{0xFC, 0x34, 0x12, 0}, "CALL M,1234h", 3},
    {{0xE8, 0, 0, 0}, "RET PE", 1},
    {{0xC7, 0, 0, 0}, "RST 00h", 1},
    {{0xFF, 0, 0, 0}, "RST 38h", 1},
    // CB
    {{0xCB, 0x00, 0, 0}, "RLC B", 2},
    {{0xCB, 0x36, 0, 0}, "SLL (HL)", 2},
    {{0xCB, 0x3E, 0, 0}, "SRL (HL)", 2},
    {{0xCB, 0x7E, 0, 0}, "BIT 7,(HL)", 2},
    {{0xCB, 0x80, 0, 0}, "RES 0,B", 2},
    {{0xCB, 0xFF, 0, 0}, "SET 7,A", 2},
    // ED
    {{0xED, 0x4C, 0, 0}, "DB EDh,4Ch", 2},
    {{0xED, 0x71, 0, 0}, "DB EDh,71h", 2},
    {{0xED, 0x54, 0, 0}, "DB EDh,54h", 2}, // NEG repeat
    {{0xED, 0x55, 0, 0}, "DB EDh,55h", 2}, // RETN repeat
    {{0xED, 0x4E, 0, 0}, "DB EDh,4Eh", 2}, // IM repeat
    {{0xED, 0x00, 0, 0}, "DB EDh,00h", 2},
    {{0xED, 0xFE, 0, 0}, "DB EDh,FEh", 2},
    {{0xED, 0x43, 0x34, 0x12}, "LD (1234h),BC", 4},
    {{0xED, 0x7B, 0xFE, 0xFF}, "LD SP,(FFFEh)", 4},
    {{0xED, 0x70, 0, 0}, "IN F,(C)", 2},
    {{0xED, 0x78, 0, 0}, "IN A,(C)", 2},
    {{0xED, 0x79, 0, 0}, "OUT (C),A", 2},
    {{0xED, 0x44, 0, 0}, "NEG", 2},
    {{0xED, 0x4D, 0, 0}, "RETI", 2},
    {{0xED, 0x5E, 0, 0}, "IM 2", 2},
    {{0xED, 0x5F, 0, 0}, "LD A,R", 2},
    {{0xED, 0x6A, 0, 0}, "ADC HL,HL", 2},
    {{0xED, 0x67, 0, 0}, "RRD", 2},
    {{0xED, 0xB0, 0, 0}, "LDIR", 2},
    {{0xED, 0xBB, 0, 0}, "OTDR", 2},
    // DD / FD
    {{0xDD, 0x21, 0x34, 0x12}, "LD IX,1234h", 4},
    {{0xFD, 0x29, 0, 0}, "ADD IY,IY", 2},
    {{0xDD, 0x09, 0, 0}, "ADD IX,BC", 2},
    {{0xDD, 0x64, 0, 0}, "LD IXh,IXh", 2},
    {{0xDD, 0x65, 0, 0}, "LD IXh,IXl", 2},
    {{0xFD, 0x6C, 0, 0}, "LD IYl,IYh", 2},
    {{0xDD, 0x7C, 0, 0}, "LD A,IXh", 2},
    {{0xFD, 0x2C, 0, 0}, "INC IYl", 2},
    {{0xDD, 0x26, 0x12, 0}, "LD IXh,12h", 3},
    {{0xDD, 0x84, 0, 0}, "ADD IXh", 2},
    {{0xDD, 0x8F, 0, 0}, "ADC A", 2},
    {{0xDD, 0x7E, 0xFE, 0}, "LD A,(IX+FEh)", 3},
    {{0xDD, 0x66, 0x01, 0}, "LD H,(IX+01h)", 3},
    {{0xDD, 0x75, 0x02, 0}, "LD (IX+02h),L", 3},
    {{0xDD, 0x34, 0x80, 0}, "INC (IX+80h)", 3},
    {{0xFD, 0x36, 0xFE, 0x05}, "LD (IY+FEh),05h", 4},
    {{0xDD, 0x22, 0x34, 0x12}, "LD (1234h),IX", 4},
    {{0xFD, 0x2A, 0x34, 0x12}, "LD IY,(1234h)", 4},
    {{0xDD, 0xE3, 0, 0}, "EX IX,(SP)", 2},
    {{0xDD, 0xE9, 0, 0}, "LD PC,IX", 2},
    {{0xFD, 0xF9, 0, 0}, "LD SP,IY", 2},
    {{0xDD, 0xEB, 0, 0}, "EX DE,IX", 2},
    {{0xFD, 0xE5, 0, 0}, "PUSH IY", 2},
    {{0xDD, 0x76, 0, 0}, "HALT", 2},
    {{0xDD, 0x00, 0, 0}, "NOP", 2},
    {{0xDD, 0x3E, 0x12, 0}, "LD A,12h", 3},
    {{0xDD, 0xC3, 0x34, 0x12}, "JP 1234h", 4},
    {{0xFD, 0x18, 0xFE, 0}, "JR -02h", 3},
    {{0xFD, 0xED, 0x4C, 0}, "PFX_ED", 2},
    {{0xDD, 0xED, 0xB0, 0}, "PFX_ED", 2},
    // a second index prefix overrides the first, which is listed alone
    {{0xDD, 0xDD, 0x21, 0}, "PFX_DD", 1},
    {{0xDD, 0xFD, 0x21, 0}, "PFX_FD", 1},
    {{0xFD, 0xDD, 0x21, 0}, "PFX_DD", 1},
    {{0xFD, 0xFD, 0xCB, 0}, "PFX_FD", 1},
    // DD CB / FD CB
    {{0xDD, 0xCB, 0xFE, 0x46}, "BIT 0,(IX-02h)", 4},
    {{0xFD, 0xCB, 0x80, 0xFE}, "SET 7,(IY-80h)", 4},
    {{0xFD, 0xCB, 0x7F, 0x36}, "SLL (IY+7Fh)", 4},
    {{0xDD, 0xCB, 0x05, 0x06}, "RLC (IX+05h)", 4},
    {{0xDD, 0xCB, 0x05, 0x00}, "RLC B", 4},
    {{0xFD, 0xCB, 0x00, 0xBF}, "RES 7,A", 4},
};
// clang-format on

TEST(Disassembler, TextAndLengthOfEachCase) {
    for (const Case& c : cases) {
        int length = 0;
        const std::string text = disassemble(c.bytes, &length);
        char where[32];
        // The bytes in hex name the failing case, since several cases share a text, such as NOP
        // with and without a prefix.
        std::snprintf(where, sizeof where, "%02X %02X %02X %02X", c.bytes[0], c.bytes[1],
                      c.bytes[2], c.bytes[3]);
        EXPECT_EQ(text, c.text) << where;
        EXPECT_EQ(length, c.length) << where;
    }
}

// Every first/second byte pair with awkward operand bytes: the result stays
// within the text buffer, has no placeholder left and a length in the range
// of its group.
TEST(Disassembler, EveryOpcodeFitsAndExpandsFully) {
    // 256 x 256 pairs with three operand values give 196608 inputs. 80h is the most negative
    // displacement, -80h, and FFh gives the largest unsigned byte and address, so signs and widths
    // are both tried.
    std::vector<std::array<uint8_t, 4>> inputs;
    for (int b0 = 0; b0 < 256; ++b0) {
        for (int b1 = 0; b1 < 256; ++b1) {
            for (uint8_t operand : {uint8_t{0x00}, uint8_t{0x80}, uint8_t{0xFF}}) {
                inputs.push_back(
                    {static_cast<uint8_t>(b0), static_cast<uint8_t>(b1), operand, operand});
            }
        }
    }
    // After DD CB or FD CB the opcode is the fourth byte, behind the displacement. The loops above
    // give that byte only three values, so all 256 are added here for both prefixes.
    for (uint8_t prefix : {uint8_t{0xDD}, uint8_t{0xFD}}) {
        for (int b3 = 0; b3 < 256; ++b3) {
            inputs.push_back({prefix, 0xCB, 0x80, static_cast<uint8_t>(b3)});
        }
    }
    for (const auto& bytes : inputs) {
        char text[40];
        // The filler makes stray writes visible: whatever lies behind the terminator must still be
        // 55h after the call.
        std::memset(text, 0x55, sizeof text);
        const int length = z80_disassemble(text, bytes.data());
        // strnlen stops at the end of the array if no terminator was written, so the length check
        // below fails instead of the search running on. The ASSERT also has to come before text +
        // n + 1 is used.
        const std::size_t n = strnlen(text, sizeof text);
        ASSERT_LT(n, disasm_text_size) << int{bytes[0]} << " " << int{bytes[1]};
        ASSERT_GT(n, 0u);
        EXPECT_TRUE(
            std::all_of(text + n + 1, text + sizeof text, [](char c) { return c == 0x55; }));
        // These characters must not be left in the finished text; each would be a placeholder that
        // was not replaced by an operand or a register.
        EXPECT_EQ(std::strpbrk(text, "#*@^%"), nullptr) << text;
        const bool indexed = bytes[0] == 0xDD || bytes[0] == 0xFD;
        // The later tests override the earlier ones, so their order matters. DD 21 keeps the range
        // 2 to 4, DD CB narrows it to exactly 4, and DD DD to 1, because the first prefix is then
        // listed alone.
        int lo = 1, hi = 3;
        if (bytes[0] == 0xCB) lo = hi = 2;
        if (bytes[0] == 0xED || indexed) lo = 2, hi = 4;
        if (indexed && bytes[1] == 0xCB) lo = hi = 4;
        if (indexed && (bytes[1] == 0xDD || bytes[1] == 0xFD)) lo = hi = 1;
        EXPECT_GE(length, lo) << text;
        EXPECT_LE(length, hi) << text;
    }
}

// The two index prefixes differ only in the register letter.
TEST(Disassembler, FdIsDdWithIy) {
    for (int b1 = 0; b1 < 256; ++b1) {
        // The fourth byte matters when b1 is CBh, where it is the opcode: 06h gives the memory
        // form RLC (IX-7Fh), and CBh the register form SET 1,E.
        for (int b3 : {0x06, b1}) {
            const std::array<uint8_t, 4> dd = {0xDD, static_cast<uint8_t>(b1), 0x81,
                                               static_cast<uint8_t>(b3)};
            std::array<uint8_t, 4> fd = dd;
            fd[0] = 0xFD;
            int ldd = 0, lfd = 0;
            std::string tdd = disassemble(dd, &ldd);
            const std::string tfd = disassemble(fd, &lfd);
            // Every IX in the DD text becomes IY before the comparison. The loop ends because each
            // pass removes one match. An instruction such as LD IXh,IXl has two of them.
            for (auto pos = tdd.find("IX"); pos != std::string::npos; pos = tdd.find("IX")) {
                tdd[pos + 1] = 'Y';
            }
            EXPECT_EQ(tdd, tfd);
            EXPECT_EQ(ldd, lfd);
        }
    }
}

// A prefix in front of an instruction that does not use HL, H or L is counted
// with it; those that do use it name IX.
TEST(Disassembler, IndexPrefixCountsOrRewritesHl) {
    for (int op = 0; op < 256; ++op) {
        if (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD) continue; // prefixes
        const std::array<uint8_t, 4> plain = {static_cast<uint8_t>(op), 0x12, 0x34, 0x56};
        // The operands move up by one place behind the prefix, so both forms read 12h first and
        // then 34h, and their texts can be compared directly.
        const std::array<uint8_t, 4> indexed = {0xDD, static_cast<uint8_t>(op), 0x12, 0x34};
        int lp = 0, li = 0;
        const std::string tp = disassemble(plain, &lp);
        const std::string ti = disassemble(indexed, &li);
        // Equal texts mean that the prefix had no effect and only adds its own byte: LD A,12h has
        // 2 bytes plain and 3 with DD. Such a text must not name HL. A different text is accepted
        // only if IX appears in it.
        if (ti == tp) {
            EXPECT_EQ(li, lp + 1) << tp;
            EXPECT_EQ(tp.find("HL"), std::string::npos) << tp;
        } else {
            EXPECT_NE(ti.find("IX"), std::string::npos) << tp << " -> " << ti;
        }
    }
}

// DD CB d xx is CB xx with the indexed memory operand; register forms are kept.
TEST(Disassembler, IndexBitMatchesBitTable) {
    for (int op = 0; op < 256; ++op) {
        int lb = 0, li = 0;
        std::string expected = disassemble({0xCB, static_cast<uint8_t>(op), 0, 0}, &lb);
        const std::string got =
            disassemble({0xDD, 0xCB, 0x9C, static_cast<uint8_t>(op)}, &li); // 9C = -64h
        // RLC (HL) is expected as RLC (IX-64h), while RLC B has nothing to replace and must come
        // out the same behind the prefix.
        if (const auto pos = expected.find("(HL)"); pos != std::string::npos) {
            expected.replace(pos, 4, "(IX-64h)");
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(li, 4);
        EXPECT_EQ(lb, 2);
    }
}

// Only the documented ED codes have mnemonics; the rest are data pairs.
TEST(Disassembler, UndefinedEdCodesAreData) {
    std::vector<bool> defined(256, false);
    // The range 40h to 7Bh holds 60 codes, of which the list below takes out 17. With the 16 block
    // instructions that follow, 59 codes count as defined.
    for (int op = 0x40; op <= 0x7B; ++op) defined[op] = true;
    for (int op : {0x4C, 0x4E, 0x54, 0x55, 0x5C, 0x5D, 0x64, 0x65, 0x66, 0x6C, 0x6D, 0x6E, 0x71,
                   0x74, 0x75, 0x76, 0x77}) {
        defined[op] = false;
    }
    // The block instructions come in four groups of four, for example B0h to B3h for LDIR, CPIR,
    // INIR and OTIR.
    for (int base : {0xA0, 0xA8, 0xB0, 0xB8}) {
        for (int k = 0; k < 4; ++k) defined[base + k] = true;
    }
    for (int op = 0; op < 256; ++op) {
        int length = 0;
        const std::string text = disassemble({0xED, static_cast<uint8_t>(op), 0x34, 0x12}, &length);
        char data[16];
        std::snprintf(data, sizeof data, "DB EDh,%02Xh", op);
        if (defined[op]) {
            EXPECT_NE(text, data);
            // The mask ignores bits 3 to 5, which select the register pair and the direction, so
            // 43h, 4Bh, 53h and so on to 7Bh match. These alone read the two operand bytes, low
            // byte first, so 34 12 shows as 1234h and the length is 4.
            const bool word = (op & 0xC7) == 0x43; // LD (nn),rr and LD rr,(nn)
            EXPECT_EQ(length, word ? 4 : 2) << text;
            EXPECT_EQ(text.find("1234h") != std::string::npos, word) << text;
        } else {
            EXPECT_EQ(text, data);
            EXPECT_EQ(length, 2);
        }
    }
}

// A line is the address in four lowercase digits, two spaces, the bytes padded to nine columns, a
// tab and the text. The text keeps its uppercase digits, as in 3eab beside ABh.
struct LineCase {
    uint16_t address;
    std::array<uint8_t, 4> bytes; // at address .. address + 3
    const char* line;
    int length;
};

// clang-format off
const LineCase line_cases[] = {
    {0x0000, {0x00, 0, 0, 0}, "0000  00       \tNOP", 1},
    {0x1000, {0x21, 0x34, 0x12, 0}, "1000  213412   \tLD HL,1234h", 3},
    {0x00FF, {0x3E, 0xAB, 0, 0}, "00ff  3eab     \tLD A,ABh", 2},
    {0xABCD, {0xDD, 0xCB, 0xFE, 0x46}, "abcd  ddcbfe46 \tBIT 0,(IX-02h)", 4},
    {0x0000, {0xFD, 0x36, 0xFE, 0x05}, "0000  fd36fe05 \tLD (IY+FEh),05h", 4},
    {0xFFFE, {0x21, 0x34, 0x12, 0}, "fffe  213412   \tLD HL,1234h", 3},
    {0xFFFF, {0xED, 0x43, 0x34, 0x12}, "ffff  ed433412 \tLD (1234h),BC", 4},
};
// clang-format on

TEST(DisassemblyLine, FormatsAddressBytesAndText) {
    for (const LineCase& c : line_cases) {
        // Memory is filled with EEh, so a byte fetched from a wrong address would show in the
        // line.
        std::vector<uint8_t> memory(0x10000, 0xEE);
        // The cast wraps the address at 16 bits: in the case at FFFFh the ED is stored there and
        // 43 34 12 at 0000h to 0002h.
        for (uint16_t i = 0; i < 4; ++i) memory[static_cast<uint16_t>(c.address + i)] = c.bytes[i];
        std::vector<uint16_t> fetched;
        // The eight spare bytes take in a line slightly too long, so that the length check below
        // can report it.
        char line[disasm_line_size + 8];
        std::memset(line, 0x55, sizeof line);
        const int length = format_disassembly_line(line, c.address, [&](uint16_t a) {
            fetched.push_back(a);
            return memory[a];
        });
        EXPECT_EQ(std::string(line), c.line);
        EXPECT_EQ(length, c.length) << c.line;
        EXPECT_LT(std::strlen(line), disasm_line_size);
        const std::vector<uint16_t> expected = {c.address, static_cast<uint16_t>(c.address + 1),
                                                static_cast<uint16_t>(c.address + 2),
                                                static_cast<uint16_t>(c.address + 3)};
        // Four bytes are fetched in ascending order, once each, whatever the length of the
        // instruction; even a NOP reads the three bytes after it.
        EXPECT_EQ(fetched, expected) << c.line;
    }
}

// Consecutive lines follow each other by the returned length: the ED after an
// index prefix is consumed with it, a second index prefix starts a new line.
TEST(DisassemblyLine, ListingAdvancesByLength) {
    // The bytes split as FD ED, 4C, 18 FE, DD and FD 21 00 40. 4C is therefore decoded as a plain
    // LD C,H and not as part of an ED instruction.
    const uint8_t program[] = {0xFD, 0xED, 0x4C, 0x18, 0xFE, 0xDD, 0xFD, 0x21, 0x00, 0x40};
    std::vector<uint8_t> memory(0x10000, 0);
    std::copy(std::begin(program), std::end(program), memory.begin() + 0x200);
    const auto read = [&](uint16_t a) { return memory[a]; };
    const char* expected[] = {
        "0200  fded     \tPFX_ED", "0202  4c       \tLD C,H",      "0203  18fe     \tJR -02h",
        "0205  dd       \tPFX_FD", "0206  fd210040 \tLD IY,4000h",
    };
    uint16_t address = 0x200;
    for (const char* want : expected) {
        char line[disasm_line_size];
        // The line is formatted at the old address, and only then does the returned length move on
        // to the next one.
        address = static_cast<uint16_t>(address + format_disassembly_line(line, address, read));
        EXPECT_STREQ(line, want);
    }
    // The lengths 2 + 1 + 2 + 1 + 4 add up to the 10 bytes of the program, so nothing was skipped
    // or read twice.
    EXPECT_EQ(address, 0x20A);
}

} // namespace
