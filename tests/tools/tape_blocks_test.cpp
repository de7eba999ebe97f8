/*
 * Builds K7 tape images in memory and checks that they can be taken apart again. Blocks made by
 * make_tape_block are damaged, cut or joined by hand, then find_tape_blocks scans the bytes and
 * each block found is judged by its offset, name, kind and state. The offsets used throughout
 * follow one layout: 32 bytes of header, 10 sync bytes, the data, then a trailer of 10 zeros.
 */
#include "tools/tape_blocks.h"

#include "devices/tape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Byte i is i * 7 + seed modulo 256. Neighbouring bytes always differ, so the data cannot contain
// a run of equal bytes that looks like a sync.
std::vector<uint8_t> data_of(std::size_t n, int seed) {
    std::vector<uint8_t> d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(i * 7 + seed);
    return d;
}

TEST(TapeBlocks, MakesTheRomLayout) {
    const std::vector<uint8_t> data = {1, 2, 3, 250};
    const std::vector<uint8_t> b = make_tape_block(k7_type_basic, bytes_of("AB"), 0x49FC, data);
    // 42 bytes come before the data (header and sync), then 4 bytes of data and the trailer of 10.
    ASSERT_EQ(b.size(), 42u + 4 + 10);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(b[k], 0xD3);
        EXPECT_EQ(b[32 + k], 0xD6);
        EXPECT_EQ(b[46 + k], 0);
    }
    EXPECT_EQ(b[10], ' ');
    EXPECT_EQ(b[11], 'A');
    EXPECT_EQ(b[12], 'B');
    EXPECT_EQ(b[13], 0);
    EXPECT_EQ(b[17], 0);
    EXPECT_EQ(b[26] | (b[27] << 8), 0x49FC);
    EXPECT_EQ(b[28] | (b[29] << 8), 4);
    // The checksum is the 16-bit sum of the data bytes: 1 + 2 + 3 + 250 = 256. It does not fit in
    // one byte, so the high byte is tested as well.
    EXPECT_EQ(b[30] | (b[31] << 8), 256);
}

TEST(TapeBlocks, FindsEveryBlockAndSaysWhatIsWrong) {
    std::vector<uint8_t> tape = {0x55, 0xAA}; // leading noise
    const auto a = make_tape_block(k7_type_basic, bytes_of("ONE"), 0x49FC, data_of(100, 1));
    const auto m = make_tape_block(k7_type_memory, bytes_of("MEMORY"), 0x7000, data_of(20, 2));
    auto bad = make_tape_block(k7_type_screen, bytes_of("S"), 0x4000, data_of(30, 3));
    // Offset 50 is data byte 8. Inverting a byte always changes its value, and so the sum.
    bad[50] ^= 0xFF; // a data byte damaged
    auto cut = make_tape_block(k7_type_basic, bytes_of("CUT"), 0x49FC, data_of(300, 4));
    cut.resize(42 + 120); // overwritten from here by the next recording
    const auto last = make_tape_block(k7_type_basic, bytes_of("LAST"), 0x49FC, data_of(5, 5));
    // The casts give all five pointers the same type: a braced list in a range-for needs a single
    // element type, and bad and cut are not const.
    for (const std::vector<uint8_t>* part : {&a, &m, static_cast<const std::vector<uint8_t>*>(&bad),
                                             static_cast<const std::vector<uint8_t>*>(&cut), &last})
        tape.insert(tape.end(), part->begin(), part->end());
    auto ends_short = make_tape_block(0x42, bytes_of("END"), 0x5000, data_of(50, 6));
    // 60 bytes less the 42 before the data leave 18 data bytes at the end of the tape.
    tape.insert(tape.end(), ends_short.begin(), ends_short.begin() + 60);

    const std::vector<TapeBlock> blocks = find_tape_blocks(tape);
    ASSERT_EQ(blocks.size(), 6u);
    struct Want {
        std::size_t offset;
        std::string name, kind, state;
        uint16_t length;
    };
    // Each block starts where the one before ends, after 2 bytes of noise: a takes 42 + 100 + 10 =
    // 152 bytes, so m starts at 154. The cut block counts with its shortened size.
    const std::size_t o1 = 2, o2 = o1 + a.size(), o3 = o2 + m.size(), o4 = o3 + bad.size();
    const std::size_t o5 = o4 + cut.size(), o6 = o5 + last.size();
    const std::vector<Want> want = {
        {o1, "ONE", "BASIC program", "complete", 100},
        {o2, "MEMORY", "memory block", "complete", 20},
        {o3, "S", "screen", "bad checksum", 30},
        {o4, "CUT", "BASIC program", "truncated: 120 of 300 data bytes", 300},
        {o5, "LAST", "BASIC program", "complete", 5},
        {o6, "END", "type 0x42", "truncated: 18 of 50 data bytes", 50},
    };
    for (std::size_t k = 0; k < want.size(); ++k) {
        const TapeBlock& b = blocks[k];
        EXPECT_EQ(b.offset, want[k].offset) << k;
        EXPECT_EQ(std::string(b.name.begin(), b.name.end()), want[k].name) << k;
        EXPECT_EQ(tape_block_kind(b.type), want[k].kind) << k;
        EXPECT_EQ(tape_block_state(b), want[k].state) << k;
        EXPECT_EQ(b.length, want[k].length) << k;
        EXPECT_EQ(b.complete(), want[k].state == "complete") << k;
    }
    EXPECT_EQ(blocks[0].data(tape).size(), 100u);
    EXPECT_EQ(blocks[0].data(tape)[0], data_of(100, 1)[0]);
}

TEST(TapeBlocks, HeadersCutShortAndTapesWithoutBlocks) {
    EXPECT_TRUE(find_tape_blocks({}).empty());
    const std::vector<uint8_t> noise = data_of(1000, 9);
    EXPECT_TRUE(find_tape_blocks(noise).empty());
    auto b = make_tape_block(k7_type_basic, bytes_of("X"), 0x49FC, data_of(10, 1));
    // Shorter than the 32-byte header, yet the block is still reported, with a state that says why
    // it is unusable.
    b.resize(20);
    const auto blocks = find_tape_blocks(b);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(tape_block_state(blocks[0]), "header cut short");
    auto no_sync = make_tape_block(k7_type_basic, bytes_of("X"), 0x49FC, data_of(10, 1));
    // One wrong byte among the ten at offsets 32 to 41 is enough to lose the data sync.
    no_sync[35] = 0;
    EXPECT_EQ(tape_block_state(find_tape_blocks(no_sync).at(0)), "no data sync");
    auto no_trailer = make_tape_block(k7_type_basic, bytes_of("X"), 0x49FC, data_of(10, 1));
    // The data is whole here; 7 zeros instead of 10 do not make a trailer.
    no_trailer.resize(no_trailer.size() - 3);
    EXPECT_EQ(tape_block_state(find_tape_blocks(no_trailer).at(0)), "no trailer");
}

} // namespace
