// Constant tables of the processor core: flags and T-states.
#pragma once

#include <array>
#include <cstdint>

namespace z80_tables {

constexpr std::array<uint8_t, 256> make_sz() {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) t[v] = static_cast<uint8_t>((v & 0x80) | (v == 0 ? 0x40 : 0));
    return t;
}

constexpr std::array<uint8_t, 256> make_szp() {
    std::array<uint8_t, 256> t = make_sz();
    for (int v = 0; v < 256; ++v) {
        int bits = 0;
        for (int b = 0; b < 8; ++b) bits += (v >> b) & 1;
        if ((bits & 1) == 0) t[v] |= 0x04;
    }
    return t;
}

constexpr std::array<uint16_t, 2048> make_daa() {
    constexpr auto szp = make_szp();
    std::array<uint16_t, 2048> t{};
    for (int idx = 0; idx < 2048; ++idx) {
        const int a = idx & 0xFF;
        const int c = (idx >> 8) & 1;
        const int h = (idx >> 9) & 1;
        const int n = (idx >> 10) & 1;
        int correction = 0;
        if (h || (a & 0x0F) > 9) correction = 0x06;
        int new_c = 0;
        if (c || a > 0x99) {
            correction += 0x60;
            new_c = 1;
        }
        int result;
        int new_h;
        if (!n) {
            result = (a + correction) & 0xFF;
            new_h = (a & 0x0F) > 9;
        } else {
            result = (a - correction) & 0xFF;
            new_h = h && (a & 0x0F) < 6;
        }
        const int f = szp[result] | (result & 0x28) | (new_h ? 0x10 : 0) | (n ? 0x02 : 0) | new_c;
        t[idx] = static_cast<uint16_t>((result << 8) | f);
    }
    return t;
}

// Unprefixed T-states; conditional instructions at their not-taken cost, prefixes 0.
constexpr std::array<uint8_t, 256> make_cycles_main() {
    // clang-format off
    constexpr uint8_t rows[256] = {
        // 0x00
        4, 10, 7, 6, 4, 4, 7, 4, 4, 11, 7, 6, 4, 4, 7, 4,
        // 0x10
        8, 10, 7, 6, 4, 4, 7, 4, 12, 11, 7, 6, 4, 4, 7, 4,
        // 0x20
        7, 10, 16, 6, 4, 4, 7, 4, 7, 11, 16, 6, 4, 4, 7, 4,
        // 0x30
        7, 10, 13, 6, 11, 11, 10, 4, 7, 11, 13, 6, 4, 4, 7, 4,
        // 0x40
        4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
        // 0x50
        4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
        // 0x60
        4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
        // 0x70
        7, 7, 7, 7, 7, 7, 4, 7, 4, 4, 4, 4, 4, 4, 7, 4,
        // 0x80
        4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
        // 0x90
        4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
        // 0xA0
        4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
        // 0xB0
        4, 4, 4, 4, 4, 4, 7, 4, 4, 4, 4, 4, 4, 4, 7, 4,
        // 0xC0
        5, 10, 10, 10, 10, 11, 7, 11, 5, 10, 10, 0, 10, 17, 7, 11,
        // 0xD0
        5, 10, 10, 11, 10, 11, 7, 11, 5, 4, 10, 11, 10, 0, 7, 11,
        // 0xE0
        5, 10, 10, 19, 10, 11, 7, 11, 5, 4, 10, 4, 10, 0, 7, 11,
        // 0xF0
        5, 10, 10, 4, 10, 11, 7, 11, 5, 6, 10, 4, 10, 0, 7, 11,
    };
    // clang-format on
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = rows[i];
    return t;
}

constexpr std::array<uint8_t, 256> make_cycles_cb() {
    std::array<uint8_t, 256> t{};
    for (int op = 0; op < 256; ++op) {
        if ((op & 7) != 6)
            t[op] = 8;
        else
            t[op] = (op >= 0x40 && op < 0x80) ? 12 : 15;
    }
    return t;
}

constexpr std::array<uint8_t, 256> make_cycles_ed() {
    std::array<uint8_t, 256> t{};
    for (int op : {0x40, 0x48, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78}) t[op] = 12;
    for (int op : {0x41, 0x49, 0x51, 0x59, 0x61, 0x69, 0x79}) t[op] = 12;
    for (int op : {0x42, 0x52, 0x62, 0x72, 0x4A, 0x5A, 0x6A, 0x7A}) t[op] = 15;
    for (int op : {0x43, 0x53, 0x63, 0x73, 0x4B, 0x5B, 0x6B, 0x7B}) t[op] = 20;
    t[0x44] = 8;
    t[0x45] = t[0x4D] = 14;
    t[0x46] = t[0x56] = t[0x5E] = 8;
    t[0x47] = t[0x4F] = t[0x57] = t[0x5F] = 9;
    t[0x67] = t[0x6F] = 18;
    for (int op : {0xA0, 0xA1, 0xA2, 0xA3, 0xA8, 0xA9, 0xAA, 0xAB}) t[op] = 16;
    // The opcodes the processor leaves undefined run as 8 T-state no-ops; a
    // second ED is read again as a prefix, the first costing its fetch. The
    // repeating forms count as they go; ED FE is charged by the trap itself.
    for (int op = 0; op < 256; ++op) {
        const bool repeating = op >= 0xB0 && op <= 0xBB && (op & 4) == 0;
        if (t[op] == 0 && !repeating && op != 0xFE) t[op] = op == 0xED ? 4 : 8;
    }
    return t;
}

// Whole cost of a DD- or FD-prefixed instruction, by the byte after the prefix.
constexpr std::array<uint8_t, 256> make_cycles_xy() {
    constexpr auto plain = make_cycles_main();
    // An instruction that does not use HL costs the prefix's 4 T-states plus
    // its own count (a conditional one its not-taken cost): so does a second
    // prefix, which starts the next instruction. ED after the prefix is
    // fetched and dropped; CB is charged by the DD CB table.
    std::array<uint8_t, 256> t{};
    for (int op = 0; op < 256; ++op) t[op] = static_cast<uint8_t>(4 + plain[op]);
    t[0xCB] = 0;
    t[0xED] = 8;
    for (int op : {0x09, 0x19, 0x29, 0x39}) t[op] = 15;
    t[0x21] = 14;
    t[0x22] = t[0x2A] = 20;
    t[0x23] = t[0x2B] = 10;
    t[0x34] = t[0x35] = 23;
    t[0x36] = 19;
    for (int op : {0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E, 0x7E}) t[op] = 19;
    for (int op : {0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77}) t[op] = 19;
    for (int op : {0x86, 0x8E, 0x96, 0x9E, 0xA6, 0xAE, 0xB6, 0xBE}) t[op] = 19;
    t[0xE1] = 14;
    t[0xE5] = 15;
    t[0xE3] = 23;
    t[0xE9] = 8;
    t[0xF9] = 10;
    for (int op : {0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E}) t[op] = 9;
    for (int op : {0x44, 0x45, 0x4C, 0x4D, 0x54, 0x55, 0x5C, 0x5D, 0x7C, 0x7D}) t[op] = 9;
    for (int op = 0x60; op <= 0x6F; ++op)
        if (op != 0x66 && op != 0x6E) t[op] = 9;
    for (int op : {0x84, 0x85, 0x8C, 0x8D, 0x94, 0x95, 0x9C, 0x9D, 0xA4, 0xA5, 0xAC, 0xAD, 0xB4,
                   0xB5, 0xBC, 0xBD})
        t[op] = 9;
    t[0x76] = 19;
    return t;
}

// By the fourth byte of DD CB d op.
constexpr std::array<uint8_t, 256> make_cycles_xycb() {
    std::array<uint8_t, 256> t{};
    for (int op = 0; op < 256; ++op) {
        if (op >= 0x40 && op < 0x80)
            t[op] = 20;
        else
            t[op] = 23; // the forms that do nothing take the time of the (IX+d) form
    }
    return t;
}

} // namespace z80_tables

inline constexpr std::array<uint8_t, 256> sz_flags = z80_tables::make_sz();
inline constexpr std::array<uint8_t, 256> szp_flags = z80_tables::make_szp();
inline constexpr std::array<uint16_t, 2048> daa_table = z80_tables::make_daa();
inline constexpr std::array<uint8_t, 256> cycles_main = z80_tables::make_cycles_main();
inline constexpr std::array<uint8_t, 256> cycles_cb = z80_tables::make_cycles_cb();
inline constexpr std::array<uint8_t, 256> cycles_ed = z80_tables::make_cycles_ed();
inline constexpr std::array<uint8_t, 256> cycles_xy = z80_tables::make_cycles_xy();
inline constexpr std::array<uint8_t, 256> cycles_xycb = z80_tables::make_cycles_xycb();
