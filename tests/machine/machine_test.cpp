// Memory map, ROM images and their patches, the two resets and the I/O ports
// of the machine.
#include "common/machine_fixture.h"

#include "devices/printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace machine_test;

// ---------------------------------------------------------------------------
// Memory map

struct MapCase {
    const char* name;
    RamExpansion ram_expansion;
    int sd_controller;
    bool cartridge;
    // One letter per 4 KB page from 0x4000 to 0xF000: W RAM read and written,
    // Z reads 0 and ignores writes, S the extension ROM, C the cartridge (both
    // read-only).
    const char* pages;
};

// The SD extension brings in the whole RAM apart from its own page at 0xE000, even with no
// expansion set. A cartridge takes 0x8000 to 0xFFFF over both the expansion and the extension.
const MapCase map_cases[] = {
    {"16K", RamExpansion::none, 0, false, "WWWWZZZZZZZZ"},
    {"32K", RamExpansion::plus_16k, 0, false, "WWWWWWWWZZZZ"},
    {"48K", RamExpansion::plus_32k, 0, false, "WWWWWWWWWWWW"},
    {"16K with SD", RamExpansion::none, 1, false, "WWWWWWWWWWSW"},
    {"48K with SD", RamExpansion::plus_32k, 1, false, "WWWWWWWWWWSW"},
    {"16K with cartridge", RamExpansion::none, 0, true, "WWWWCCCCCCCC"},
    {"48K with cartridge", RamExpansion::plus_32k, 0, true, "WWWWCCCCCCCC"},
    {"32K with SD and cartridge", RamExpansion::plus_16k, 1, true, "WWWWCCCCCCCC"},
};

// Joins the machine fixture to a table row, so that each configuration starts from a machine of
// its own.
class MemoryMapTest : public MachineFixture, public ::testing::WithParamInterface<MapCase> {};

// Works out from the page letter which array should answer, then reads, writes and reads again
// through the processor's view of memory.
TEST_P(MemoryMapTest, ReadsAndWritesFollowTheConfiguration) {
    const MapCase& c = GetParam();
    MachineState& m = mc->m;
    // Each memory is filled with a different pattern number, so that a byte taken from the wrong
    // array shows up.
    fill_pattern(m.basic11_rom, 1);
    fill_pattern(m.ram, 2);
    fill_pattern(m.sd_rom, 3);
    fill_pattern(m.cartridge_image, 4);
    mc->settings.ram_expansion = c.ram_expansion;
    mc->settings.sd_controller = c.sd_controller;
    mc->m.cartridge_inserted = c.cartridge;
    // The map is rebuilt after the settings and the cartridge flag are in place; changing them
    // alone is not what the test relies on.
    apply_ram_setting(*mc);

    for (int page = 4; page < 16; ++page) {
        const char kind = c.pages[page - 4];
        // The first byte, one in the middle and the last byte of the page, to catch a boundary
        // that is off by one.
        for (int offset : {0x000, 0x7FF, 0xFFF}) {
            const int a = page * page_size + offset;
            SCOPED_TRACE(testing::Message() << c.name << " address 0x" << std::hex << a);
            // The RAM array starts at address 0x4000, so 0x9000 is index 0x5000. It covers the
            // addresses up to 0xFFFF even when the map hides part of them.
            const std::size_t r = static_cast<std::size_t>(a - 0x4000);
            uint8_t expected = 0;
            switch (kind) {
            case 'W': expected = m.ram[r]; break;
            // The extension ROM and the cartridge are indexed from their own bases, 0xE000 and
            // 0x8000.
            case 'S': expected = m.sd_rom[static_cast<std::size_t>(a - 0xE000)]; break;
            case 'C': expected = m.cartridge_image[static_cast<std::size_t>(a - 0x8000)]; break;
            default: expected = 0; break;
            }
            EXPECT_EQ(mc->mem_read(static_cast<uint16_t>(a)), expected);

            // Kept for pages that do not show RAM too: a write there must not slip through to the
            // RAM byte hidden at the same address.
            const uint8_t ram_before = m.ram[r];
            // The XOR makes the new value differ from the old one whatever that was, so a lost
            // write cannot pass as a good one.
            const uint8_t v = static_cast<uint8_t>(expected ^ 0xA5);
            mc->mem_write(static_cast<uint16_t>(a), v);
            if (kind == 'W') {
                EXPECT_EQ(m.ram[r], v);
                EXPECT_EQ(mc->mem_read(static_cast<uint16_t>(a)), v);
            } else {
                EXPECT_EQ(m.ram[r], ram_before);
                EXPECT_EQ(mc->mem_read(static_cast<uint16_t>(a)), expected);
            }
        }
    }
    // The ROM is read whatever the configuration, and ignores writes.
    for (int a : {0x0000, 0x1234, 0x3FFF}) {
        const uint8_t before = m.basic11_rom[static_cast<std::size_t>(a)];
        EXPECT_EQ(mc->mem_read(static_cast<uint16_t>(a)), before);
        mc->mem_write(static_cast<uint16_t>(a), static_cast<uint8_t>(before ^ 0xFF));
        EXPECT_EQ(m.basic11_rom[static_cast<std::size_t>(a)], before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, MemoryMapTest, ::testing::ValuesIn(map_cases), [](const auto& info) {
        // Test names may hold just letters, digits and underscores, so "16K with SD" becomes
        // "16K_with_SD". The names must stay distinct after this change.
        std::string n = info.param.name;
        std::replace_if(
            n.begin(), n.end(),
            [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return n;
    });

// The top is the last RAM address: 16K from 0x4000 ends at 0x7FFF, and each further 16K adds
// 0x4000 to it.
TEST_F(MachineFixture, RamTopFollowsTheExpansionSetting) {
    const std::array<std::pair<RamExpansion, int>, 3> cases = {{{RamExpansion::none, 0x7FFF},
                                                                {RamExpansion::plus_16k, 0xBFFF},
                                                                {RamExpansion::plus_32k, 0xFFFF}}};
    for (const auto& [expansion, top] : cases) {
        mc->settings.ram_expansion = expansion;
        apply_ram_setting(*mc);
        EXPECT_EQ(mc->m.ram_top, top) << "expansion " << to_int(expansion);
    }
}

TEST_F(MachineFixture, SdExtensionTakesEffectWithoutAReset) {
    fill_pattern(mc->m.sd_rom, 7);
    // A byte in the RAM array at an address that 16K does not reach. Reading 0x00 rather than 0x42
    // shows that the map decides, not the array.
    mc->m.ram[0xE000 - 0x4000] = 0x42;
    EXPECT_EQ(mc->mem_read(0xE000), 0x00); // 16K, extension off: nothing there
    mc->settings.sd_controller = true;
    // The map is derived from the settings, so it has to be updated after the change for the
    // extension to appear, and again below for it to go away.
    update_memory_map(*mc);
    EXPECT_EQ(mc->mem_read(0xE000), mc->m.sd_rom[0]);
    // With the extension on, RAM past the first 16K can be reached as well: 0x9000 lies above the
    // plain 16K top of 0x7FFF.
    EXPECT_EQ(mc->mem_read(0x9000), mc->m.ram[0x9000 - 0x4000]);
    mc->settings.sd_controller = false;
    update_memory_map(*mc);
    EXPECT_EQ(mc->mem_read(0xE000), 0x00);
}

// ---------------------------------------------------------------------------
// Write floor

TEST_F(MachineFixture, RomIsPatchableOnlyWithTheFloorAtZero) {
    struct Case {
        int floor;
        int address;
        bool written;
    };
    // An address equal to the floor is writable: with the floor at 0x4000, a write to 0x3FFF is
    // dropped and one to 0x4000 goes in.
    const Case cases[] = {
        {0, 0x0000, true},       {0, 0x2000, true},       {0, 0x3FFF, true},
        {0, 0x4000, true},       {0x4000, 0x0000, false}, {0x4000, 0x2000, false},
        {0x4000, 0x3FFF, false}, {0x4000, 0x4000, true},
    };
    for (const Case& c : cases) {
        // The floor is set for each row, so no row depends on what the one before it left. The ROM
        // bytes changed by the earlier rows do no harm, because the old value is read afresh.
        set_write_floor(*mc, c.floor);
        const uint16_t a = static_cast<uint16_t>(c.address);
        const uint8_t before = mc->mem_read(a);
        const uint8_t v = static_cast<uint8_t>(before ^ 0x5A);
        mc->mem_write(a, v);
        EXPECT_EQ(mc->mem_read(a), c.written ? v : before)
            << "floor 0x" << std::hex << c.floor << " address 0x" << c.address;
    }
}

TEST_F(MachineFixture, RomWriteChangesOnlyTheImageInUse) {
    // The order must match the numbers of the ROM choices, since the loop uses the same number for
    // the choice and for the image.
    const std::array<std::array<uint8_t, rom_size>*, 3> images = {
        &mc->m.basic10_rom, &mc->m.basic11_rom, &mc->m.user_rom};
    for (int choice = 0; choice < 3; ++choice) {
        mc->settings.rom_choice = rom_choice_from_int(choice).value();
        select_rom(*mc); // no "tavril.rom" in the folder: the user image stays as it is
        // Floor 0 opens the ROM to this one write, and the floor goes back to 0x4000 right after
        // it, before the next ROM is selected.
        set_write_floor(*mc, 0);
        const uint8_t v = static_cast<uint8_t>(0x10 + choice);
        mc->mem_write(0x2000, v);
        set_write_floor(*mc, 0x4000);
        // Writes add up over the rounds: after choice 1 the images hold 0x10, 0x11 and 0. An image
        // not yet chosen must still hold 0, and an earlier one must keep its value.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ((*images[k])[0x2000], k <= choice ? 0x10 + k : 0)
                << "choice " << choice << " image " << k;
    }
}

// ---------------------------------------------------------------------------
// ROM selection and patches

struct PatchBytes {
    int address;
    std::vector<uint8_t> bytes;
};

// ED FE is the trap put at the tape read, write and sync addresses. AF 1F is XOR A; RRA, which
// leaves A at 0 with the carry clear, and C9 is RET.
const PatchBytes builtin_patches[] = {
    {0x3B48, {0xED, 0xFE}}, {0x3AA9, {0xED, 0xFE}}, {0x3AF3, {0xED, 0xFE}},
    {0x1E00, {0xAF, 0x1F}}, {0x3A81, {0xC9}},
};

TEST_F(MachineFixture, BuiltInRomsGetTheFivePatches) {
    for (RomChoice choice : {RomChoice::basic10, RomChoice::basic11}) {
        SCOPED_TRACE(testing::Message() << "rom choice " << to_int(choice));
        auto& image = choice == RomChoice::basic10 ? mc->m.basic10_rom : mc->m.basic11_rom;
        // The fill wipes out whatever patches the image had, so those found afterwards were
        // written by the select_rom call below.
        fill_pattern(image, 20 + static_cast<uint32_t>(to_int(choice)));
        const auto before = image;
        mc->settings.rom_choice = choice;
        select_rom(*mc);
        EXPECT_EQ(mc->m.rom_in_use, choice);

        auto expected = before;
        for (const PatchBytes& p : builtin_patches)
            std::copy(p.bytes.begin(), p.bytes.end(), expected.begin() + p.address);
        // Comparing whole images also catches a patch that spills over into neighbouring bytes.
        EXPECT_TRUE(image == expected);
        for (const PatchBytes& p : builtin_patches)
            for (std::size_t k = 0; k < p.bytes.size(); ++k)
                EXPECT_EQ(mc->mem_read(static_cast<uint16_t>(p.address + k)), p.bytes[k]);
        EXPECT_EQ(mc->m.tape_read_trap, 0x3B48);
        EXPECT_EQ(mc->m.tape_write_trap, 0x3AA9);
        EXPECT_EQ(mc->m.tape_sync_trap, 0x3AF3);
        EXPECT_EQ(mc->m.save_end_patch, 0x1E00);
        EXPECT_EQ(mc->m.tape_start_patch, 0x3A81);
    }
}

// ---------------------------------------------------------------------------
// Resets

void dirty_machine(Machine& mc) {
    // Gives the counters, latches and registers values that a reset would not leave by chance, so
    // that both a field forgotten by a reset and one changed without need are noticed.
    MachineState& m = mc.m;
    fill_pattern(m.ram, 70);
    mc.ef.vram.fill(0x5C);
    m.irq_cycle = 123;
    m.line_cycle = 456;
    m.flash_counter = 789;
    m.line_number = 17;
    m.sound_bit = 1;
    m.cycle_debt = 3;
    m.video_busy = 99;
    m.int_period = 1;
    m.flash_period = 2;
    m.line_period = 3;
    m.port_latch.fill(0x00);
    // Port 0x8F holds the video register address. A non-zero value among the cleared latches shows
    // whether a reset keeps it.
    m.port_latch[0x8F] = 0x21;
    Z80State& c = mc.cpu;
    c.af = 0x1122;
    c.bc = 0x3344;
    c.de = 0x5566;
    c.hl = 0x7788;
    c.ix = 0x99AA;
    c.iy = 0xBBCC;
    c.sp = 0x7F00;
    c.pc = 0x2222;
    c.af_alt = 0x0102;
    c.iff = IFF_IFF1 | IFF_IFF2 | IFF_IM1;
    c.i = 0x3F;
    c.r = 0x45;
}

// The ten keyboard latches read 0xFF when no key is down, as a pressed key shows as a 0 bit.
bool keyboard_released(const MachineState& m) {
    for (int p : {0x07, 0x08, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87})
        if (m.port_latch[static_cast<std::size_t>(p)] != 0xFF) return false;
    return true;
}

TEST_F(MachineFixture, ProgramResetChangesOnlyPcCountersAndLatches) {
    dirty_machine(*mc);
    const auto ram = mc->m.ram;
    const auto vram = mc->ef.vram;
    // The expectations are copies taken before the reset with just the known changes applied, so
    // an unexpected change in another register or latch fails the test.
    Z80State expected_cpu = mc->cpu;
    expected_cpu.pc = 0x0033;
    PortLatch expected_latch = mc->m.port_latch;
    for (int p : {0x07, 0x08, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87})
        expected_latch[static_cast<std::size_t>(p)] = 0xFF;

    program_reset(*mc);

    const MachineState& m = mc->m;
    EXPECT_EQ(mc->cpu.pc, 0x0033);
    uint8_t got[z80_register_block_size];
    uint8_t want[z80_register_block_size];
    // Both states are compared in their saved form, which covers the whole register block without
    // naming its fields.
    z80_save_registers(mc->cpu, got);
    z80_save_registers(expected_cpu, want);
    EXPECT_TRUE(std::equal(got, got + z80_register_block_size, want));
    EXPECT_EQ(m.irq_cycle, 0);
    EXPECT_EQ(m.line_cycle, 0);
    EXPECT_EQ(m.flash_counter, 0);
    EXPECT_EQ(m.line_number, 0);
    EXPECT_EQ(m.sound_bit, 0);
    EXPECT_TRUE(m.port_latch == expected_latch);
    EXPECT_TRUE(m.ram == ram);
    EXPECT_TRUE(mc->ef.vram == vram);
    EXPECT_EQ(m.cycle_debt, 3); // never reset
    EXPECT_EQ(m.video_busy, 99);
    EXPECT_EQ(m.int_period, 1);
}

TEST_F(MachineFixture, HardResetStartsTheMachineCold) {
    struct Case {
        int sd_controller;
        int cpu_khz;
        int line_period;
    };
    // The line periods equal cpu_khz * 20 / 31 in whole numbers: 4000 * 20 / 31 = 2580 and 40000 *
    // 20 / 31 = 25806. The interrupt and flash periods, checked below, do not change with the
    // frequency.
    for (const Case c : {Case{0, 4000, 2580}, Case{1, 400, 258}, Case{0, 40000, 25806}}) {
        SCOPED_TRACE(testing::Message() << "sd " << c.sd_controller << " kHz " << c.cpu_khz);
        dirty_machine(*mc);
        fill_pattern(mc->m.sd_rom, 71);
        mc->settings.sd_controller = c.sd_controller;
        mc->settings.cpu_khz = c.cpu_khz;
        update_memory_map(*mc);
        const int refreshes = host.status_refreshes;

        hard_reset(*session);

        const MachineState& m = mc->m;
        Z80State cold;
        // The stack pointer is the one register expected to differ from a default Z80State.
        cold.sp = 0xF000;
        uint8_t got[z80_register_block_size];
        uint8_t want[z80_register_block_size];
        z80_save_registers(mc->cpu, got);
        z80_save_registers(cold, want);
        EXPECT_TRUE(std::equal(got, got + z80_register_block_size, want));
        for (std::size_t i = 0; i < m.ram.size(); ++i) {
            // With the extension on, RAM indexes 0xA000 to 0xAFFF must hold a copy of the
            // extension ROM; the rest of the RAM must be zero.
            const bool in_sd = c.sd_controller && i >= 0xE000 - 0x4000 && i < 0xF000 - 0x4000;
            const uint8_t want_byte = in_sd ? m.sd_rom[i - (0xE000 - 0x4000)] : 0;
            // Stops at the first wrong byte, so that a broken reset does not print thousands of
            // failures.
            if (m.ram[i] != want_byte) {
                ADD_FAILURE() << "RAM byte at 0x" << std::hex << i + 0x4000;
                break;
            }
        }
        EXPECT_EQ(m.video_busy, 0);
        EXPECT_EQ(m.int_period, 80000);
        EXPECT_EQ(m.flash_period, 2000000);
        EXPECT_EQ(m.line_period, c.line_period);
        EXPECT_EQ(m.irq_cycle, 0);
        EXPECT_EQ(m.line_cycle, 0);
        EXPECT_EQ(m.flash_counter, 0);
        EXPECT_EQ(m.line_number, 0);
        EXPECT_EQ(m.sound_bit, 0);
        EXPECT_TRUE(keyboard_released(m));
        // The trap at the tape read address must be in place after a hard reset.
        EXPECT_EQ(mc->mem_read(0x3B48), 0xED);
        EXPECT_GT(host.status_refreshes, refreshes);
    }
}

// ---------------------------------------------------------------------------
// Ports

TEST_F(MachineFixture, InputPortsReturnTheirSources) {
    MachineState& m = mc->m;
    // The XOR gives the 256 latches 256 different values, so a port that returns another port's
    // latch is caught.
    for (int p = 0; p < 256; ++p)
        m.port_latch[static_cast<std::size_t>(p)] = static_cast<uint8_t>(p ^ 0x5A);
    for (int p = 0; p < 256; ++p) {
        if (p == 0xCF || p == 0xF0) continue; // devices, below
        uint8_t expected = 0;
        // Ports 0x00 and 0x01 are further ways to read the latches of 0x08 and 0x07. Ports outside
        // the keyboard group return 0 although their latches hold something.
        if (p == 0x00)
            expected = m.port_latch[0x08];
        else if (p == 0x01)
            expected = m.port_latch[0x07];
        else if (p == 0x07 || p == 0x08 || (p >= 0x80 && p <= 0x87))
            expected = m.port_latch[static_cast<std::size_t>(p)];
        // Port numbers are 16 bits wide on the processor side; the high byte must make no
        // difference.
        for (int high : {0x00, 0xFF, 0x3C})
            EXPECT_EQ(mc->port_in(static_cast<uint16_t>(high << 8 | p)), expected)
                << "port 0x" << std::hex << p << " high byte 0x" << high;
    }
}

TEST_F(MachineFixture, OutputReplacesTheLatchThatInputReturns) {
    struct Case {
        int out_port;
        int in_port;
    };
    const Case cases[] = {{0x80, 0x80}, {0x83, 0x83}, {0x87, 0x87}, {0x07, 0x07},
                          {0x08, 0x08}, {0x08, 0x00}, {0x07, 0x01}};
    for (const Case& c : cases) {
        // The reset puts the keyboard latches back to 0xFF, so the 0xA6 read below can come from
        // this row's write alone.
        program_reset(*mc);
        ASSERT_EQ(mc->port_in(static_cast<uint16_t>(c.in_port)), 0xFF);
        // The high byte 0x12 checks that output ignores it just as input does.
        mc->port_out(static_cast<uint16_t>(0x1200 | c.out_port), 0xA6);
        EXPECT_EQ(mc->m.port_latch[static_cast<std::size_t>(c.out_port)], 0xA6);
        EXPECT_EQ(mc->port_in(static_cast<uint16_t>(c.in_port)), 0xA6)
            << "out 0x" << std::hex << c.out_port << " in 0x" << c.in_port;
    }
}

TEST_F(MachineFixture, SoundBitFollowsBitsZeroAndThreeOfPortAF) {
    // One of the two bits is enough: 0x08 gives 1, while 0xF6 has both bits 0 and 3 clear and
    // gives 0 despite its other bits.
    const std::array<std::pair<uint8_t, int>, 8> cases = {
        {{0x01, 1}, {0x00, 0}, {0x08, 1}, {0x02, 0}, {0x09, 1}, {0xF6, 0}, {0xFF, 1}, {0x04, 0}}};
    for (const auto& [value, bit] : cases) {
        mc->port_out(0xAF, value);
        EXPECT_EQ(mc->m.sound_bit, bit) << "value 0x" << std::hex << int(value);
        EXPECT_EQ(mc->port_in(0xAF), 0); // the tape input is never read here
        EXPECT_EQ(mc->m.port_latch[0xAF], value);
    }
}

TEST_F(MachineFixture, VideoRegisterAddressComesFromPort8F) {
    mc->port_out(0x8F, 0x21); // R1, no command
    mc->port_out(0xCF, 0x5A);
    mc->port_out(0xCF, 0x6B); // the address stays selected
    EXPECT_EQ(mc->ef.R[1], 0x6B);
    // Low bits 2 select R2. The write must go there and leave R1 as it was.
    mc->port_out(0x8F, 0x22);
    mc->port_out(0xCF, 0x7C);
    EXPECT_EQ(mc->ef.R[2], 0x7C);
    EXPECT_EQ(mc->ef.R[1], 0x6B);
    mc->port_out(0x8F, 0x21);
    // Reading 0xCF returns the register that is selected at that moment, so the address goes back
    // to R1 first.
    EXPECT_EQ(mc->port_in(0xCF), 0x6B);
    EXPECT_EQ(mc->port_in(0x8F), 0x00);
}

TEST_F(MachineFixture, SdPortWithoutCardReturnsTheLastByteWritten) {
    // 0x00 and 0xFF are included so that a fixed idle value cannot pass for the byte written.
    for (uint8_t v : {uint8_t{0x5A}, uint8_t{0x00}, uint8_t{0xFF}}) {
        mc->port_out(0xF0, v);
        EXPECT_EQ(mc->port_in(0xF0), v);
    }
}

} // namespace
