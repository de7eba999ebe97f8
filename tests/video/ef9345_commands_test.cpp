// Register interface, status byte, pointer addressing and increments, and the
// command set of the video processor.
#include "video/ef9345.h"
#include "video/ef9345_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Drives the video processor through ef_write and ef_read and compares registers, video memory,
// flags and busy time with worked values. The helpers rest on one address rule: 0x20 plus a
// register number only stores, while bit 3 of the address also runs the command held in R0. A test
// loads data and pointers with reg, main_ptr and aux_ptr, then starts a command with run. State
// and busy persist between calls, so tables whose cases must start alike call fresh first. Since
// ef refers into owned, fresh assigns over the object instead of replacing it.
struct Ef9345Commands : ::testing::Test {
    std::unique_ptr<Ef9345State> owned = std::make_unique<Ef9345State>();
    Ef9345State& ef = *owned;
    int busy = 0;

    void SetUp() override { fresh(); }
    void fresh() {
        *owned = Ef9345State{};
        ef_reset(ef);
        // ef_reset leaves its own pattern of 0x0F and 0xF0 in video memory, so the zeroing has to
        // come after it. The checks for bytes that must stay 0 depend on this.
        ef.vram.fill(0);
        busy = 0;
    }
    void reg(int n, uint8_t v) { ef_write(ef, static_cast<uint8_t>(0x20 | n), v, busy); }
    // Stores the code in R0 and executes it in the same write, with whatever R1 to R7 hold at that
    // moment, so data and pointers must be loaded before.
    void run(uint8_t code) { ef_write(ef, 0x28, code, busy); }
    void main_ptr(uint8_t row, uint8_t col) {
        reg(6, row);
        reg(7, col);
    }
    void aux_ptr(uint8_t row, uint8_t col) {
        reg(4, row);
        reg(5, col);
    }
    // The mask keeps bits 4-6 and drops the busy bit 0x80 and the display bit 0x04. Address 0x20
    // has bit 3 clear, so looking at the flags does not start the command in R0, which would
    // replace them.
    uint8_t flags() { return ef_read(ef, 0x20, busy) & 0x70; }
    // Distinct content at every address.
    void fill_pattern() {
        for (std::size_t i = 0; i < ef.vram.size(); ++i) ef.vram[i] = pattern(i);
    }
    // The result is cut to a byte, so values repeat, but for column c of row r it comes to 37c +
    // 65r + 1 modulo 256. Both factors are odd, so the 64 bytes of a row all differ, and so do the
    // bytes of one column over 256 rows. Without the i >> 6 term, rows four apart would be equal,
    // since 37 * 64 * 4 is a multiple of 256.
    static uint8_t pattern(std::size_t i) { return static_cast<uint8_t>(i * 37 + (i >> 6) + 1); }
};

// Physical address of row/column on the display's plain layout (rows 8-31).
constexpr std::size_t at(int row, int col) { return static_cast<std::size_t>(64 * row + col); }

TEST_F(Ef9345Commands, WritesReachRegistersOnlyInTheirAddressRange) {
    struct Case {
        uint8_t address;
        bool stored;
        bool runs;
    };
    // At 0x29 the write stores 0x5A in R1 first and then runs the 0x30 waiting in R0, so the new
    // value lands at address 0x200 and busy becomes 16. At 0x21 the same store happens and the
    // command keeps waiting. The four addresses whose high nibble is not 2 change nothing.
    const Case cases[] = {
        {0x21, true, false},  {0x29, true, true},   {0x11, false, false},
        {0x31, false, false}, {0x01, false, false}, {0xA9, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        fresh();
        reg(0, 0x30); // byte at the main pointer = R1
        main_ptr(8, 0);
        ef_write(ef, c.address, 0x5A, busy);
        EXPECT_EQ(ef.R[1], c.stored ? 0x5A : 0x00);
        EXPECT_EQ(ef.vram[at(8, 0)], c.runs ? 0x5A : 0x00);
        EXPECT_EQ(busy, c.runs ? 16 : 0);
    }
}

// The three bytes go to planes 0x800 apart: address 0x204 gets R1, 0xA04 gets R2 and 0x1204 gets
// R3. Code 0x01 differs from 0x00 by the column step, so R7 goes from 4 to 5.
TEST_F(Ef9345Commands, CommandWrittenWithBit3RunsAtOnce) {
    main_ptr(8, 4);
    reg(1, 0x41);
    reg(2, 0x02);
    reg(3, 0x70);
    ef_write(ef, 0x28, 0x01, busy);
    EXPECT_EQ(ef.R[0], 0x01);
    EXPECT_EQ(ef.vram[at(8, 4)], 0x41);
    EXPECT_EQ(ef.vram[at(8, 4) + 0x800], 0x02);
    EXPECT_EQ(ef.vram[at(8, 4) + 0x1000], 0x70);
    EXPECT_EQ(ef.R[7], 5);
}

TEST_F(Ef9345Commands, ReadsReturnStatusRegistersOrTheFloatingValue) {
    for (int n = 1; n < 8; ++n) reg(n, static_cast<uint8_t>(0x10 * n + 1));
    ef.alarm = true;
    ef.display_period = true;
    struct Case {
        uint8_t address;
        uint8_t expected;
    };
    // 0x44 is the alarm bit 0x40 plus the display bit 0x04. Bit 3 of the address does not change
    // which value comes back: 0x2C gives R4, just as 0x24 would. Addresses outside 0x20-0x2F give
    // a fixed 0x80.
    const Case cases[] = {
        {0x20, 0x44}, {0x28, 0x44}, {0x10, 0x80}, {0x30, 0x80}, {0x00, 0x80},
        {0x23, 0x31}, {0x27, 0x71}, {0x21, 0x11}, {0x2C, 0x41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        reg(0, 0x80); // a code that changes nothing but the flags
        // Starting the 0x80 in R0, as a read with address bit 3 set does, clears the alarm, so it
        // is raised again for each case. The 0x44 expected at 0x28 also shows that the status is
        // taken before the command runs.
        ef.alarm = true;
        EXPECT_EQ(ef_read(ef, c.address, busy), c.expected);
    }
}

TEST_F(Ef9345Commands, StatusBitsFollowTheFlags) {
    struct Case {
        int busy;
        bool alarm, mp_last, ap_last, display;
        uint8_t expected;
    };
    // Busy can be counted down past zero, hence the -5: only a positive remainder sets bit 7. The
    // last case adds all the bits, 0x80 + 0x40 + 0x20 + 0x10 + 0x04 = 0xF4.
    const Case cases[] = {
        {0, false, false, false, false, 0x00},  {1, false, false, false, false, 0x80},
        {-5, false, false, false, false, 0x00}, {0, true, false, false, false, 0x40},
        {0, false, true, false, false, 0x20},   {0, false, false, true, false, 0x10},
        {0, false, false, false, true, 0x04},   {416, true, true, true, true, 0xF4},
    };
    for (const Case& c : cases) {
        busy = c.busy;
        ef.alarm = c.alarm;
        ef.mp_last_column = c.mp_last;
        ef.ap_last_column = c.ap_last;
        ef.display_period = c.display;
        EXPECT_EQ(ef_read(ef, 0x20, busy), c.expected);
        // A status read also keeps the value it composed in the state.
        EXPECT_EQ(ef.status, c.expected);
    }
}

// A read with address bit 3 set picks up the register first and runs the command afterwards. So
// 0x29 returns the old 0x11 while command 0x38 replaces R1 with 0xAB, and the next read returns
// the new byte. That one uses 0x21, which runs nothing, so busy still shows the 18 of a single
// command.
TEST_F(Ef9345Commands, ReadCommandDataArrivesWithTheNextRead) {
    main_ptr(8, 0);
    ef.vram[at(8, 0)] = 0xAB;
    reg(1, 0x11);
    reg(0, 0x38); // R1 = byte at the main pointer
    EXPECT_EQ(ef_read(ef, 0x29, busy), 0x11);
    EXPECT_EQ(ef_read(ef, 0x21, busy), 0xAB);
    EXPECT_EQ(busy, 18);
}

TEST_F(Ef9345Commands, PointersMapRowAndColumnToAddresses) {
    struct Case {
        uint8_t row, col;
        uint16_t address;
    };
    // Row bits 0-4 and column bits 0-5 give 64 * row + column, except that rows 0-7 fold onto 0
    // and 1 by their lowest bit. Column bit 7 adds 0x800, column bit 6 adds 0x1000 and row bit 5
    // adds 0x2000, while row bits 6 and 7 have no effect. Row 8 with column 0xCA gives 0x200 + 10
    // + 0x800 + 0x1000 = 0x1A0A.
    const Case cases[] = {
        {0, 0, 0x0000},    {1, 5, 0x0045},       {2, 5, 0x0005},    {3, 0, 0x0040},
        {7, 39, 0x0067},   {8, 0, 0x0200},       {31, 39, 0x07E7},  {8, 0x80, 0x0A00},
        {8, 0x40, 0x1200}, {0x28, 0, 0x2200},    {0x22, 3, 0x2003}, {0xC8, 1, 0x0201},
        {8, 0xCA, 0x1A0A}, {0x3F, 0xFF, 0x3FFF},
    };
    for (const Case& c : cases) {
        for (const bool aux : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(c.row) << "," << int(c.col) << " aux " << aux);
            fresh();
            if (aux) {
                aux_ptr(c.row, c.col);
            } else {
                main_ptr(c.row, c.col);
            }
            reg(1, 0x99);
            run(aux ? 0x34 : 0x30);
            EXPECT_EQ(ef.vram[c.address], 0x99);
            // Memory was zeroed by fresh, so a count of 1 proves that the byte landed at the
            // expected address and nowhere else.
            EXPECT_EQ(std::count(ef.vram.begin(), ef.vram.end(), 0x99), 1);
        }
    }
}

// Addresses are taken modulo 0x4000: 0x3FFF + 0x800 = 0x47FF becomes 0x07FF, and 0x3FFF + 0x1000 =
// 0x4FFF becomes 0x0FFF.
TEST_F(Ef9345Commands, SecondAndThirdBytesWrapAroundVideoMemory) {
    main_ptr(0x3F, 0xFF); // address 0x3FFF
    reg(1, 1);
    reg(2, 2);
    reg(3, 3);
    run(0x00);
    EXPECT_EQ(ef.vram[0x3FFF], 1);
    EXPECT_EQ(ef.vram[0x07FF], 2);
    EXPECT_EQ(ef.vram[0x0FFF], 3);
}

TEST_F(Ef9345Commands, IncrementsMovePointersAndRaiseFlags) {
    struct Case {
        uint8_t code;
        uint8_t r5, r6, r7; // before
        uint8_t want_r5, want_r6, want_r7;
        uint8_t want_flags; // status bits 4-6
    };
    // In want_flags 0x40 is the alarm, 0x20 the main pointer's last column and 0x10 the auxiliary
    // pointer's. A last-column flag looks at the position before the step, so 0x30 at column 39
    // raises 0x20 without moving, while the alarm needs a step that wraps. For 0x31 with R6 0x3F
    // and R7 39 the column wraps to 0 and carries: the low five row bits go from 31 to 8 and bit 5
    // stays, giving 0x28. In the 0x51 cases bit 7 of the column is stepped first: 5, 0x85, 6.
    const Case cases[] = {
        {0x01, 0, 8, 10, 0, 8, 11, 0x00},          // column of R7
        {0x01, 0, 8, 39, 0, 8, 0, 0x60},           // wraps, same row, last column + alarm
        {0x01, 0, 8, 0xC0 | 39, 0, 8, 0xC0, 0x60}, // bits 6-7 kept
        {0x01, 0, 8, 45, 0, 8, 6, 0x00},           // beyond 39: c - 39
        {0x03, 0, 8, 39, 0, 8, 0, 0x60},
        {0x09, 0, 8, 20, 0, 8, 21, 0x00},
        {0x0B, 0, 8, 39, 0, 8, 0, 0x60},
        {0x30, 0, 8, 39, 0, 8, 39, 0x20},      // no increment: flag, no alarm
        {0x31, 0, 31, 39, 0, 8, 0, 0x60},      // column with carry, 31 -> 8
        {0x31, 0, 0x3F, 39, 0, 0x28, 0, 0x60}, // row bits 5-7 kept
        {0x31, 0, 7, 39, 0, 8, 0, 0x60},
        {0x31, 0, 0, 39, 0, 1, 0, 0x60},
        {0x31, 0, 9, 12, 0, 9, 13, 0x00},
        {0x39, 0, 9, 39, 0, 10, 0, 0x60},
        {0x35, 39, 8, 0, 0, 8, 0, 0x50}, // auxiliary column, its own flag
        {0x35, 12, 8, 0, 13, 8, 0, 0x00},
        {0x3D, 39, 8, 39, 0, 8, 39, 0x70}, // both flags, alarm from AP
        {0x34, 39, 8, 0, 39, 8, 0, 0x10},
        {0xB0, 0, 31, 5, 0, 8, 5, 0x00}, // row increment of MP
        {0xB0, 0, 7, 5, 0, 8, 5, 0x00},
        {0xB0, 0, 0xBF, 5, 0, 0xA8, 5, 0x00},
        {0xB0, 0, 0, 39, 0, 1, 39, 0x00},  // bit 7 set: no column flag
        {0x51, 0, 8, 5, 0, 8, 0x85, 0x00}, // 80-column increment
        {0x51, 0, 8, 0x85, 0, 8, 6, 0x00},
        {0x51, 0, 8, 0xA7, 0, 8, 0x00, 0x60},
        {0x04, 0, 8, 39, 0, 8, 39, 0x20}, // unknown code still flags
        {0x80, 39, 8, 39, 39, 8, 39, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << int(c.code) << " r6 " << int(c.r6) << " r7 " << int(c.r7));
        fresh();
        aux_ptr(8, c.r5);
        main_ptr(c.r6, c.r7);
        run(c.code);
        EXPECT_EQ(ef.R[5], c.want_r5);
        EXPECT_EQ(ef.R[6], c.want_r6);
        EXPECT_EQ(ef.R[7], c.want_r7);
        EXPECT_EQ(flags(), c.want_flags);
    }
}

TEST_F(Ef9345Commands, FlagsLastUntilTheNextCommand) {
    main_ptr(8, 39);
    run(0x01);
    EXPECT_EQ(flags(), 0x60);
    // The second read gives the same flags, because reading the status does not clear them.
    // Starting another command does, even one that moves no data.
    EXPECT_EQ(flags(), 0x60);
    run(0x80);
    EXPECT_EQ(flags(), 0x00);
}

TEST_F(Ef9345Commands, EachCommandSetsItsBusyTime) {
    struct Case {
        uint8_t code;
        int busy; // -1: unchanged
    };
    const Case cases[] = {
        {0x00, 16}, {0x01, 16}, {0x02, 22}, {0x03, 22}, {0x05, 16000}, {0x07, 20000}, {0x08, 30},
        {0x09, 30}, {0x0A, 30}, {0x0B, 30}, {0x30, 16}, {0x31, 16},    {0x34, 16},    {0x35, 16},
        {0x38, 18}, {0x39, 18}, {0x3C, 18}, {0x3D, 18}, {0x50, 50},    {0x51, 50},    {0x58, 46},
        {0x59, 46}, {0x81, 8},  {0x82, 8},  {0x83, 8},  {0x84, 8},     {0x87, 8},     {0x88, 14},
        {0x89, 14}, {0x8A, 14}, {0x8B, 14}, {0x8C, 14}, {0x8F, 14},    {0xB0, 8},     {0x04, -1},
        {0x06, -1}, {0x0C, -1}, {0x20, -1}, {0x32, -1}, {0x80, -1},    {0x85, -1},    {0x86, -1},
        {0x8D, -1}, {0x8E, -1}, {0xB1, -1}, {0xD4, -1}, {0xD0, -1},    {0xFF, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.code));
        fresh();
        main_ptr(8, 0);
        // The marker differs from every time in the table, so a -1 case shows that the code left
        // busy as it was, and not that it set it to 0.
        busy = 12345;
        run(c.code);
        EXPECT_EQ(busy, c.busy < 0 ? 12345 : c.busy);
    }
}

TEST_F(Ef9345Commands, BusyBitStaysSetUntilTheBusyTimeHasRun) {
    main_ptr(8, 0);
    run(0x07);
    EXPECT_EQ(busy, 20000);
    // 20000 - 19999 leaves 1, which still counts as busy. The bit clears only when the remainder
    // reaches 0.
    busy -= 19999; // as the scheduler does with executed cycles
    EXPECT_EQ(ef_read(ef, 0x20, busy) & 0x80, 0x80);
    busy -= 1;
    EXPECT_EQ(ef_read(ef, 0x20, busy) & 0x80, 0x00);
}

TEST_F(Ef9345Commands, DataTransfersMoveTheRightBytes) {
    struct Case {
        uint8_t code;
        bool write;
        bool aux;
        int bytes;
    };
    const Case cases[] = {
        {0x00, true, false, 3},  {0x02, true, false, 2},  {0x30, true, false, 1},
        {0x34, true, true, 1},   {0x08, false, false, 3}, {0x0A, false, false, 2},
        {0x38, false, false, 1}, {0x3C, false, true, 1},
    };
    const std::size_t main_at = at(9, 3);
    const std::size_t aux_at = at(12, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.code));
        fresh();
        main_ptr(9, 3);
        aux_ptr(12, 7);
        const std::size_t used = c.aux ? aux_at : main_at;
        const std::size_t other = c.aux ? main_at : aux_at;
        // Memory at the used pointer (0xA1 to 0xA3), the registers (0x11 to 0x33) and memory at
        // the other pointer (0xEE) hold different values, so a byte taken from the wrong place
        // cannot match by chance.
        for (int k = 0; k < 3; ++k) {
            ef.vram[used + 0x800 * k] = static_cast<uint8_t>(0xA1 + k);
            ef.vram[other + 0x800 * k] = 0xEE;
            reg(1 + k, static_cast<uint8_t>(0x11 * (k + 1)));
        }
        run(c.code);
        for (int k = 0; k < 3; ++k) {
            const uint8_t reg_before = static_cast<uint8_t>(0x11 * (k + 1));
            const uint8_t mem_before = static_cast<uint8_t>(0xA1 + k);
            // Bytes past the command's count must keep their value on both sides. For 0x0A, which
            // moves two, R1 and R2 become 0xA1 and 0xA2 while R3 stays 0x33.
            const bool moved = k < c.bytes;
            if (c.write) {
                EXPECT_EQ(ef.vram[used + 0x800 * k], moved ? reg_before : mem_before) << k;
                EXPECT_EQ(ef.R[1 + k], reg_before);
            } else {
                EXPECT_EQ(ef.R[1 + k], moved ? mem_before : reg_before) << k;
                EXPECT_EQ(ef.vram[used + 0x800 * k], mem_before);
            }
            EXPECT_EQ(ef.vram[other + 0x800 * k], 0xEE);
        }
    }
}

TEST_F(Ef9345Commands, FillFromRowZeroWalksAllThirtyTwoRows) {
    main_ptr(0, 0);
    reg(1, 0x20);
    reg(2, 0x07);
    reg(3, 0x55);
    run(0x07);
    for (int row = 0; row < 32; ++row) {
        // The fill covers 1280 positions, 32 rows of 40 columns. From row 0 the pointer steps
        // through rows 0-7, which fold onto physical rows 0 and 1, and then through 8-31, so
        // physical rows 2-7 are never addressed.
        const bool filled = row <= 1 || row >= 8;
        for (int col = 0; col < 64; ++col) {
            const bool want = filled && col < 40;
            ASSERT_EQ(ef.vram[at(row, col)], want ? 0x20 : 0) << row << "," << col;
            ASSERT_EQ(ef.vram[at(row, col) + 0x800], want ? 0x07 : 0) << row << "," << col;
            // Command 0x07 writes two bytes per position, so the plane of the third byte stays 0
            // although R3 holds 0x55.
            ASSERT_EQ(ef.vram[at(row, col) + 0x1000], 0) << row << "," << col;
        }
    }
    // The 32nd row step leaves row 31 and enters at 8, not at 0.
    EXPECT_EQ(ef.R[6], 8);
    EXPECT_EQ(ef.R[7], 0);
}

TEST_F(Ef9345Commands, FillFromRowEightWrapsBackToRowEight) {
    main_ptr(8, 0);
    reg(1, 0x20);
    reg(2, 0x07);
    reg(3, 0x55);
    run(0x05);
    EXPECT_EQ(busy, 16000);
    for (int row = 0; row < 32; ++row) {
        // Row 31 is followed by row 8, so a fill that starts at row 8 never reaches rows 0-7.
        const uint8_t want = row >= 8 ? 0x55 : 0;
        EXPECT_EQ(ef.vram[at(row, 0) + 0x1000], want) << row;
        EXPECT_EQ(ef.vram[at(row, 39) + 0x1000], want) << row;
    }
    // 24 rows, then rows 8-15 again: 1 280 positions end at row 16.
    EXPECT_EQ(ef.R[6], 16);
    EXPECT_EQ(ef.R[7], 0);
}

TEST_F(Ef9345Commands, CharacterRomReadIndexesBlocksByColumnBits) {
    for (std::size_t i = 0; i < ef.char_rom.size(); ++i) {
        ef.char_rom[i] = static_cast<uint8_t>(i * 131 + (i >> 8) * 17 + 3);
    }
    struct Case {
        uint8_t row, col;
        std::size_t index;
    };
    // The index is built like a video memory address, with rows 0-7 folded and column bits 7 and 6
    // adding 2048 and 4096, but row bit 5 is ignored too. So 0xE8 counts as row 8, and with column
    // 0xC0 the index is 512 + 2048 + 4096.
    const Case cases[] = {
        {0, 0, 0},
        {1, 5, 69},
        {3, 2, 66},
        {8, 0x81, 512 + 2048 + 1},
        {31, 0x7F, 63 + 1984 + 4096},
        {0xE8, 0xC0, 512 + 6144},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        main_ptr(c.row, c.col);
        // R1 starts as the complement of the expected byte, so a command that loaded nothing could
        // not pass.
        reg(1, static_cast<uint8_t>(~ef.char_rom[c.index]));
        run(0x88);
        EXPECT_EQ(ef.R[1], ef.char_rom[c.index]);
        EXPECT_EQ(ef.R[7], c.col); // no increment
    }
}

TEST_F(Ef9345Commands, IndirectRegistersAreWrittenAndReadThroughR1) {
    struct Case {
        uint8_t write_code, read_code;
        uint8_t Ef9345State::*field;
    };
    const Case cases[] = {
        {0x81, 0x89, &Ef9345State::TGS}, {0x82, 0x8A, &Ef9345State::MAT},
        {0x83, 0x8B, &Ef9345State::PAT}, {0x84, 0x8C, &Ef9345State::DOR},
        {0x87, 0x8F, &Ef9345State::ROR},
    };
    uint8_t value = 0x13;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.write_code));
        reg(1, value);
        run(c.write_code);
        EXPECT_EQ(ef.*c.field, value);
        // R1 carries the value in both directions, so it is cleared here to show that the read
        // command really brings the value back. The read codes are the write codes with bit 3 set.
        reg(1, 0);
        run(c.read_code);
        EXPECT_EQ(ef.R[1], value);
        // The steps give 0x13, 0x35, 0x57, 0x79 and 0x9B. The state is not renewed between cases,
        // because the checks after the loop look at all five registers again.
        value = static_cast<uint8_t>(value + 0x22);
    }
    // The missing indirect registers 0, 5 and 6 change nothing.
    reg(1, 0xFF);
    for (uint8_t code : {0x80, 0x85, 0x86}) run(code);
    EXPECT_EQ(ef.TGS, 0x13);
    EXPECT_EQ(ef.MAT, 0x35);
    EXPECT_EQ(ef.PAT, 0x57);
    EXPECT_EQ(ef.DOR, 0x79);
    EXPECT_EQ(ef.ROR, 0x9B);
    for (uint8_t code : {0x8D, 0x8E}) run(code);
    EXPECT_EQ(ef.R[1], 0xFF);
}

// The write itself updates the derived fields, without a row being drawn in between. PAT 0x80 with
// TGS 0 selects the short code, MAT 0x05 gives the margin line colour 5, and ROR bit 5 moves the
// page by 0x2000.
TEST_F(Ef9345Commands, IndirectWriteRecomputesTheDisplayState) {
    reg(1, 0x80);
    run(0x83); // PAT bit 7: short code
    EXPECT_EQ(ef.display_mode, DisplayMode::short40);
    reg(1, 0x05);
    run(0x82);
    EXPECT_EQ(ef.margin_line[79], 5);
    reg(1, 0x20);
    run(0x87);
    EXPECT_EQ(ef.page_base, 0x2000u);
}

TEST_F(Ef9345Commands, EightyColumnWritesFillBothCharactersOfAPair) {
    main_ptr(8, 5);
    reg(1, 0x41);
    reg(3, 0xA5);
    // Bit 7 of R7 tells which character of the pair is written. When it is clear, R1 goes to the
    // first byte and R3's high nibble to the high half of the attribute byte. When it is set, R1
    // goes to the second byte and R3's low nibble to the low half. So 0xA5 and then 0x3C leave 0xA
    // and 0xC, which is 0xAC.
    run(0x51);
    EXPECT_EQ(ef.R[7], 0x85);
    reg(1, 0x42);
    reg(3, 0x3C);
    run(0x51);
    EXPECT_EQ(busy, 50);
    EXPECT_EQ(ef.R[7], 6);
    EXPECT_EQ(ef.vram[at(8, 5)], 0x41);
    EXPECT_EQ(ef.vram[at(8, 5) + 0x800], 0x42);
    EXPECT_EQ(ef.vram[at(8, 5) + 0x1000], 0xAC);

    main_ptr(8, 5);
    // R3 is cleared so that the 0xAC below can only come from memory. Both reads return the whole
    // attribute byte, not just the half of their character.
    reg(3, 0);
    run(0x59);
    EXPECT_EQ(ef.R[1], 0x41);
    EXPECT_EQ(ef.R[3], 0xAC);
    EXPECT_EQ(ef.R[7], 0x85);
    run(0x59);
    EXPECT_EQ(ef.R[1], 0x42);
    EXPECT_EQ(ef.R[3], 0xAC);
    EXPECT_EQ(ef.R[7], 6);
    EXPECT_EQ(busy, 46);

    // Without the increment, a write at the partner position changes only its half.
    main_ptr(8, 0x85);
    reg(1, 0x43);
    reg(3, 0x0F);
    run(0x50);
    EXPECT_EQ(ef.vram[at(8, 5) + 0x1000], 0xAF);
    EXPECT_EQ(ef.vram[at(8, 5) + 0x800], 0x43);
    EXPECT_EQ(ef.R[7], 0x85);
}

TEST_F(Ef9345Commands, StoppingMovesEndWhenAPointerWrapsToColumnZero) {
    struct Case {
        uint8_t code;
        uint8_t mp_col, ap_col;
        int positions;
    };
    // The move ends once either column has wrapped to 0, so positions is the smaller of 40 -
    // mp_col and 40 - ap_col, such as 40 - 35 = 5 for columns 30 and 35. A pointer that starts at
    // 0 needs 40 steps to come back there.
    const Case cases[] = {
        {0xD5, 30, 30, 10}, {0xD9, 30, 30, 10}, {0xE5, 30, 30, 10},
        {0xE9, 30, 30, 10}, {0xF5, 30, 30, 10}, {0xF9, 30, 30, 10},
        {0xF5, 30, 35, 5},  {0xD9, 38, 20, 2},  {0xE5, 0, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.code) << std::dec << " "
                                        << int(c.mp_col) << "/" << int(c.ap_col));
        fresh();
        fill_pattern();
        main_ptr(10, c.mp_col);
        aux_ptr(20, c.ap_col);
        const std::vector<uint8_t> before(ef.vram.begin(), ef.vram.end());
        run(c.code);
        // High nibbles 0xD, 0xE and 0xF move 1, 2 and 3 bytes per position. For 0xE5 over 10
        // positions the busy time is 8 + 16 * 2 * 10 = 328.
        const int n = (c.code >> 4) - 0xC;
        const bool from_main = (c.code & 0x0F) == 0x5;
        EXPECT_EQ(busy, 8 + 16 * n * c.positions);
        // The loop also covers the columns after the stop, where the destination must still hold
        // the bytes of the copy taken before the run.
        for (int p = 0; p < 40; ++p) {
            const std::size_t src_main = at(10, (c.mp_col + p) % 40);
            const std::size_t src_aux = at(20, (c.ap_col + p) % 40);
            const std::size_t src = from_main ? src_main : src_aux;
            const std::size_t dst = from_main ? src_aux : src_main;
            for (int k = 0; k < 3; ++k) {
                const bool copied = p < c.positions && k < n;
                const std::size_t d = dst + 0x800 * k;
                ASSERT_EQ(ef.vram[d], copied ? before[src + 0x800 * k] : before[d])
                    << "position " << p << " byte " << k;
            }
        }
        EXPECT_EQ(ef.R[7], (c.mp_col + c.positions) % 40);
        EXPECT_EQ(ef.R[5], (c.ap_col + c.positions) % 40);
        EXPECT_EQ(ef.R[6], 10);
        EXPECT_EQ(ef.R[4], 20);
    }
}

TEST_F(Ef9345Commands, NonStoppingMovesRunTwelveHundredEightyPositions) {
    for (uint8_t code : {0xD6, 0xDA, 0xE6, 0xEA, 0xF6, 0xFA}) {
        SCOPED_TRACE(testing::Message() << std::hex << int(code));
        fresh();
        fill_pattern();
        const std::vector<uint8_t> before(ef.vram.begin(), ef.vram.end());
        main_ptr(10, 30);
        aux_ptr(1, 30); // physical row 1, never visited by the main pointer
        run(code);
        const int n = (code >> 4) - 0xC;
        // The cost formula is that of the stopping moves with a fixed count of positions: for
        // three bytes, 8 + 16 * 3 * 1280 = 61448.
        EXPECT_EQ(busy, 8 + 16 * n * 1280);
        // 32 row increments of the main pointer: 10..31, 8..18.
        EXPECT_EQ(ef.R[6], 18);
        EXPECT_EQ(ef.R[7], 30);
        EXPECT_EQ(ef.R[4], 1);
        EXPECT_EQ(ef.R[5], 30);
        if ((code & 0x0F) == 0x6) {
            // Main to auxiliary: the auxiliary row keeps the last 40 positions.
            EXPECT_EQ(ef.vram[at(1, 30)], before[at(17, 30)]);
            // The main pointer starts and ends at column 30, so its last 40 positions are columns
            // 30-39 of row 17 and columns 0-29 of row 18. Earlier passes over the auxiliary row
            // have been overwritten by these.
            EXPECT_EQ(ef.vram[at(1, 29)], before[at(18, 29)]);
            EXPECT_EQ(ef.vram[at(1, 29) + 0x800 * (n - 1)], before[at(18, 29) + 0x800 * (n - 1)]);
        } else {
            // Auxiliary to main: every visited main row receives the auxiliary row.
            EXPECT_EQ(ef.vram[at(17, 30)], before[at(1, 30)]);
            EXPECT_EQ(ef.vram[at(12, 5)], before[at(1, 5)]);
            EXPECT_EQ(ef.vram[at(18, 29) + 0x800 * (n - 1)], before[at(1, 29) + 0x800 * (n - 1)]);
            EXPECT_EQ(ef.vram[at(18, 30)], before[at(1, 30)]);  // first pass
            EXPECT_EQ(ef.vram[at(20, 50)], before[at(20, 50)]); // columns 40-63 never
        }
    }
}

// A fill or a one-byte move ends as the same positions done one command at a
// time: for a fill, write at the main pointer then step it with carry; for a
// move, read at one pointer and write at the other, each stepping as the move
// steps it. Pointers start at the edges: last column, columns past 39, the
// column bits 6 and 7, rows 0-7 (folded), 8 and 31.
TEST_F(Ef9345Commands, WholePageCommandsMatchTheirStepsOneByOne) {
    struct Pointers {
        uint8_t r4, r5, r6, r7;
    };
    const Pointers pointers[] = {
        {20, 30, 10, 30},
        {9, 39, 31, 39},
        {1, 45, 8, 45},
        {3, 63, 0, 63},
        {31, 0x80 | 38, 7, 0x40 | 12},
        {0x20 | 8, 0xC0 | 41, 0x20 | 31, 0x80 | 39},
    };
    struct Steps {
        uint8_t code;
        bool stopping;
        std::vector<uint8_t> step; // one position
    };
    const Steps commands[] = {
        {0x05, false, {0x00, 0x31}}, // write three bytes, then the byte again and step with carry
        {0x07, false, {0x02, 0x31}}, {0xD6, false, {0x39, 0x35}}, // main to auxiliary
        {0xDA, false, {0x3D, 0x31}},                              // auxiliary to main
        {0xD5, true, {0x39, 0x35}},  {0xD9, true, {0x3D, 0x31}},
    };
    for (const Steps& c : commands) {
        // Within this loop "at" names the pointer set and hides the address helper of the same
        // name.
        for (const Pointers& at : pointers) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << "code " << int(c.code) << " R4-R7 " << int(at.r4) << " "
                         << int(at.r5) << " " << int(at.r6) << " " << int(at.r7));
            auto whole = std::make_unique<Ef9345State>();
            // Both states get the same memory and registers. Afterwards whole runs the command
            // once, while ef, which the run helper writes to, goes through the single steps.
            for (Ef9345State* e : {whole.get(), owned.get()}) {
                *e = Ef9345State{};
                ef_reset(*e);
                for (std::size_t i = 0; i < e->vram.size(); ++i) e->vram[i] = pattern(i);
                int b = 0;
                const uint8_t regs[] = {0x5A, 0xA5, 0x3C, at.r4, at.r5, at.r6, at.r7};
                for (int r = 1; r <= 7; ++r)
                    ef_write(*e, static_cast<uint8_t>(0x20 | r), regs[r - 1], b);
            }
            int whole_busy = 0;
            ef_write(*whole, 0x28, c.code, whole_busy);
            for (int position = 0; position < 1280; ++position) {
                for (uint8_t code : c.step) run(code);
                // Column bits 6 and 7 belong to the address plane and are kept by a step, so only
                // the low six bits can tell that a column has wrapped. The test comes after both
                // halves of the step, since the position that wraps is still moved.
                const bool wrapped = (ef.R[5] & 0x3F) == 0 || (ef.R[7] & 0x3F) == 0;
                if (c.stopping && wrapped) {
                    // The move stops there, before the main pointer steps to its next row.
                    ef.R[6] = at.r6;
                    break;
                }
            }
            EXPECT_TRUE(std::equal(ef.vram.begin(), ef.vram.end(), whole->vram.begin()));
            // R1 is left out because in the single steps it carries the moved byte: 0x39 or 0x3D
            // loads it, and 0x35 or 0x31 stores it.
            for (int r = 4; r <= 7; ++r) EXPECT_EQ(whole->R[r], ef.R[r]) << "R" << r;
        }
    }
}

TEST_F(Ef9345Commands, ResetRestoresPowerOnState) {
    for (std::size_t i = 0; i < ef.char_rom.size(); ++i) ef.char_rom[i] = static_cast<uint8_t>(i);
    for (int n = 0; n < 8; ++n) ef.R[n] = 0xFF;
    ef.TGS = ef.MAT = ef.PAT = ef.DOR = ef.ROR = 0xFF;
    // This brings the derived fields in line with the 0xFF registers, so the checks below can tell
    // a reset that recomputes them from one that leaves them stale.
    recompute_display_state(ef);
    ef.alarm = ef.mp_last_column = ef.ap_last_column = ef.display_period = true;
    auto display = std::make_unique<Ef9345Renderer>();
    display->plain_colours = true;
    ef_reset(ef);
    ef_reset_renderer(*display);
    // Address bit 7 chooses the power-on byte, so memory alternates in blocks of 128: 127 holds
    // 0x0F, 128 holds 0xF0 and 256 holds 0x0F again.
    for (std::size_t i : {0u, 127u, 128u, 255u, 256u, 0x3F7Fu, 0x3FFFu}) {
        EXPECT_EQ(ef.vram[i], (i & 0x80) ? 0xF0 : 0x0F) << i;
    }
    for (int n = 0; n < 8; ++n) EXPECT_EQ(ef.R[n], 0);
    EXPECT_EQ(ef.TGS | ef.MAT | ef.PAT | ef.DOR | ef.ROR, 0);
    EXPECT_FALSE(ef.alarm || ef.mp_last_column || ef.ap_last_column || ef.display_period);
    EXPECT_FALSE(display->plain_colours);
    EXPECT_EQ(ef.display_mode, DisplayMode::long40);
    EXPECT_EQ(ef.dot_width, 3);
    EXPECT_EQ(ef.page_base, 0u);
    EXPECT_EQ(ef.margin_line[0], 0);
    // Accented sets are rebuilt from the ROM now in place (chunk 1 marks row 1).
    EXPECT_EQ(ef.accent_sets[1], 0x01);
    // Chunk 1 starts at 512 and copies the ROM from 0x600, so its byte 5 is ROM byte 0x605, value
    // 0x05, with the mark 0x1C set over it. The reset therefore has to keep the ROM contents.
    EXPECT_EQ(ef.accent_sets[512 + 5], 0x05 | 0x1C);
}

TEST_F(Ef9345Commands, RegisterBlockRoundTripsInSnapshotOrder) {
    for (int n = 0; n < 8; ++n) ef.R[n] = static_cast<uint8_t>(n + 1);
    ef.TGS = 0xC0;
    ef.MAT = 0x0A;
    ef.PAT = 0x0B;
    ef.DOR = 0x0C;
    ef.ROR = 0x0D;
    std::array<uint8_t, ef_register_block_size> block{};
    ef_save_registers(ef, block);
    // The order is R0 to R7, then TGS, MAT, PAT, DOR and ROR, one byte each. Saving and loading
    // must agree on it, and changing it would break snapshots already written.
    const std::array<uint8_t, 13> expected = {1, 2, 3, 4, 5, 6, 7, 8, 0xC0, 0x0A, 0x0B, 0x0C, 0x0D};
    EXPECT_EQ(block, expected);

    fresh();
    ef_load_registers(ef, block);
    EXPECT_EQ(ef.R[7], 8);
    EXPECT_EQ(ef.ROR, 0x0D);
    EXPECT_EQ(ef.display_mode, DisplayMode::col80); // recomputed from TGS
    // Colour 2 is the low three bits of MAT 0x0A, again a derived value and not one stored in the
    // block.
    EXPECT_EQ(ef.margin_line[0], 2);
}

} // namespace
