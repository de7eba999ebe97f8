// The session's work on the machine's own files and media: the user ROM file,
// the cartridge file and its commands, the pause around a hard reset, the
// printer file.
#include "common/machine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace machine_test;

// Checks how files in the session's folder become machine memory, settings and notices. Two tables
// drive the user ROM and cartridge loaders: each case prepares a file, runs the loader and
// compares the whole image with one built by the test. Images are filled with a pattern
// beforehand, so bytes that were kept, replaced or cleared can be told apart. The other tests call
// the commands, hard reset and the printer port directly, and read the results from memory, the
// program counter, the recording host or the disk.
struct PatchBytes {
    int address;
    std::vector<uint8_t> bytes;
};

// ---------------------------------------------------------------------------
// The user ROM file

// What stands at "tavril.rom": nothing, a file of the case's bytes, a folder,
// or a file whose every read fails.
enum class RomFile { none, bytes, folder, read_error };

struct UserRomCase {
    const char* name;
    RomFile file;
    std::size_t rom_bytes;         // bytes of ROM at the start of the file
    std::vector<uint8_t> trailer;  // what follows them
    // Same order as the words of the trailer. An address outside the ROM is still stored here, as
    // 0x4000 and 0xFFFF show; it only leaves no byte in the image.
    std::array<int, 5> fields;     // read, write, sync, save end, tape start
    // The three traps leave ED FE, the save end AF 1F and the tape start C9. Where patches
    // overlap, this lists the result after all five.
    std::vector<PatchBytes> final; // bytes the patches leave in the image
    const char* notice;            // the line's words after the file's name; nullptr: no line
};

// In laterPatchesOverwriteEarlierOnes the three traps at 1000, 1001 and 1002 leave ED ED ED FE,
// the save end at 1000 makes that AF 1F ED FE, and the tape start at 1002 gives AF 1F C9 FE. The
// order of patching is therefore part of what is tested. In addressesOutsideTheRom the tape start
// comes last, so 3FFF ends as C9 and not as the 1F of the save end at 3FFE.
const UserRomCase user_rom_cases[] = {
    {"exactly16K", RomFile::bytes, 16384, {}, {0, 0, 0, 0, 0}, {}, nullptr},
    {"fullTrailerBigEndian",
     RomFile::bytes,
     16384,
     {0x12, 0x34, 0x23, 0x45, 0x04, 0x56, 0x35, 0x67, 0x06, 0x78},
     {0x1234, 0x2345, 0x0456, 0x3567, 0x0678},
     {{0x1234, {0xED, 0xFE}},
      {0x2345, {0xED, 0xFE}},
      {0x0456, {0xED, 0xFE}},
      {0x3567, {0xAF, 0x1F}},
      {0x0678, {0xC9}}},
     nullptr},
    {"longerFileReadsRomAndTrailerOnly",
     RomFile::bytes,
     16384,
     {0x12, 0x34, 0x23, 0x45, 0x04, 0x56, 0x35, 0x67, 0x06, 0x78, 0x01, 0x02, 0x03},
     {0x1234, 0x2345, 0x0456, 0x3567, 0x0678},
     {{0x1234, {0xED, 0xFE}},
      {0x2345, {0xED, 0xFE}},
      {0x0456, {0xED, 0xFE}},
      {0x3567, {0xAF, 0x1F}},
      {0x0678, {0xC9}}},
     " is longer than 16394 bytes: only its first 16394 bytes are read"},
    {"zeroWordsSkipThosePatches",
     RomFile::bytes,
     16384,
     {0x12, 0x34, 0x00, 0x00, 0x04, 0x56, 0x00, 0x00, 0x06, 0x78},
     {0x1234, 0, 0x0456, 0, 0x0678},
     {{0x1234, {0xED, 0xFE}}, {0x0456, {0xED, 0xFE}}, {0x0678, {0xC9}}},
     nullptr},
    {"trailerCutInAWord",
     RomFile::bytes,
     16384,
     {0x12, 0x34, 0x23},
     {0x1234, 0, 0, 0, 0},
     {{0x1234, {0xED, 0xFE}}},
     " ends inside its patch addresses (3 of 10 bytes): an address it does not hold whole is "
     "not patched"},
    {"shortFileKeepsTheRest",
     RomFile::bytes,
     100,
     {},
     {0, 0, 0, 0, 0},
     {},
     " holds 100 of 16384 bytes: the rest of the user ROM is left as it was, without patches"},
    {"emptyFile",
     RomFile::bytes,
     0,
     {},
     {0, 0, 0, 0, 0},
     {},
     " is empty: the user ROM is left as it was, without patches"},
    {"addressesOutsideTheRom",
     RomFile::bytes,
     16384,
     {0x3F, 0xFF, 0x40, 0x00, 0xFF, 0xFF, 0x3F, 0xFE, 0x3F, 0xFF},
     {0x3FFF, 0x4000, 0xFFFF, 0x3FFE, 0x3FFF},
     {{0x3FFE, {0xAF, 0xC9}}},
     nullptr},
    {"laterPatchesOverwriteEarlierOnes",
     RomFile::bytes,
     16384,
     {0x10, 0x00, 0x10, 0x01, 0x10, 0x02, 0x10, 0x00, 0x10, 0x02},
     {0x1000, 0x1001, 0x1002, 0x1000, 0x1002},
     {{0x1000, {0xAF, 0x1F, 0xC9, 0xFE}}},
     nullptr},
    {"missingFile",
     RomFile::none,
     0,
     {},
     {0, 0, 0, 0, 0},
     {},
     " does not exist: the user ROM is left as it was, without patches"},
    {"folder",
     RomFile::folder,
     0,
     {},
     {0, 0, 0, 0, 0},
     {},
     " is not a regular file: the user ROM is left as it was, without patches"},
    {"readError",
     RomFile::read_error,
     0,
     {},
     {0, 0, 0, 0, 0},
     {},
     " cannot be read: the user ROM is left as it was, without patches"},
};

class UserRomTest : public MachineFixture, public ::testing::WithParamInterface<UserRomCase> {};

TEST_P(UserRomTest, FileAndTrailerGiveImageAndPatches) {
    const UserRomCase& c = GetParam();
    MachineState& m = mc->m;
    fill_pattern(m.user_rom, 30);
    // Copies taken before the load, to show that neither the SD ROM nor the RAM is touched by it.
    const auto sd_before = m.sd_rom;
    const auto ram_before = m.ram;
    // Starts as the old image, because a missing, empty or short file must leave the rest as it
    // was: with 100 bytes read, the other 16284 keep the first pattern.
    auto expected = m.user_rom;
    const fs::path path = dir.path() / "tavril.rom";
    switch (c.file) {
    case RomFile::none: break;
    case RomFile::bytes: {
        std::vector<uint8_t> file = pattern(c.rom_bytes, 31);
        // Copied before the trailer is added, since the trailer goes into the file but never into
        // the ROM image.
        std::copy(file.begin(), file.end(), expected.begin());
        file.insert(file.end(), c.trailer.begin(), c.trailer.end());
        write_file(path, file);
        break;
    }
    case RomFile::folder: fs::create_directory(path); break;
    case RomFile::read_error:
        // A regular file that opens, but every read of it fails, whoever reads it.
        ASSERT_TRUE(fs::exists("/proc/self/mem"));
        // Reading begins at address 0 of the process, which is not mapped, so it fails even for
        // root, whom file permissions would not stop.
        fs::create_symlink("/proc/self/mem", path);
        break;
    }
    // Laid over the file's bytes in the expected image, so this has to come after the copy above.
    for (const PatchBytes& p : c.final)
        std::copy(p.bytes.begin(), p.bytes.end(), expected.begin() + p.address);

    // Must be set before select_rom, which takes the ROM to use from the settings.
    mc->settings.rom_choice = RomChoice::user_rom;
    const std::string notice = read_user_rom(*mc, path);
    select_rom(*mc);

    EXPECT_EQ(m.rom_in_use, RomChoice::user_rom);
    EXPECT_TRUE(m.user_rom == expected);
    const std::array<int, 5> fields = {m.tape_read_trap, m.tape_write_trap, m.tape_sync_trap,
                                       m.save_end_patch, m.tape_start_patch};
    EXPECT_EQ(fields, c.fields);
    EXPECT_TRUE(m.sd_rom == sd_before);
    EXPECT_TRUE(m.ram == ram_before);
    // Reads through the memory map as well, to show that the user ROM is what the processor sees,
    // from its first byte to its last.
    for (int a : {0x0000, 0x0063, 0x1234, 0x3FFF})
        EXPECT_EQ(mc->mem_read(static_cast<uint16_t>(a)), expected[static_cast<std::size_t>(a)]);
    // One line naming the file, when the file was not a ROM with or without its trailer.
    if (!c.notice) {
        EXPECT_EQ(notice, "");
    } else {
        // The whole line is compared, so the path must come first and nothing may follow the
        // case's words.
        EXPECT_EQ(notice, path.string() + c.notice);
    }
}

INSTANTIATE_TEST_SUITE_P(UserRomFiles, UserRomTest, ::testing::ValuesIn(user_rom_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A built-in ROM keeps what was written over it, apart from the patched places, while the user ROM
// is loaded from its file again. The test edits one plain byte and one patched byte between two
// resets and looks at both afterwards.
TEST_F(MachineFixture, HardResetKeepsBuiltInRomEditsAndReReadsTheUserRom) {
    std::vector<uint8_t> file = pattern(rom_size, 40);
    write_file(dir.path() / "tavril.rom", file);
    struct Case {
        RomChoice choice;
        bool edit_survives;
    };
    for (const Case c : {Case{RomChoice::basic10, true}, Case{RomChoice::basic11, true},
                         Case{RomChoice::user_rom, false}}) {
        SCOPED_TRACE(testing::Message() << "rom choice " << to_int(c.choice));
        mc->settings.rom_choice = c.choice;
        // Brings the chosen ROM into use, so that the byte read next is really its own and not one
        // of the previous case.
        hard_reset(*session);
        const uint8_t original = mc->mem_read(0x1234);
        // Lowering the floor to 0 lets mem_write reach the ROM area; it goes back to 0x4000 before
        // the reset so that the reset runs under the usual protection.
        set_write_floor(*mc, 0);
        // XOR with a value other than zero changes the byte whatever it was, so a lost edit cannot
        // pass for a kept one.
        mc->mem_write(0x1234, static_cast<uint8_t>(original ^ 0x77));
        mc->mem_write(0x3B48, 0x00); // over a patch
        set_write_floor(*mc, 0x4000);
        hard_reset(*session);
        EXPECT_EQ(mc->mem_read(0x1234), c.edit_survives ? original ^ 0x77 : original);
        if (c.choice != RomChoice::user_rom)
            EXPECT_EQ(mc->mem_read(0x3B48), 0xED); // patched again
        else
            EXPECT_EQ(mc->mem_read(0x3B48), file[0x3B48]); // no trailer: no patch
    }
}

// ---------------------------------------------------------------------------
// Cartridge

struct CartridgeCase {
    const char* name;
    int file_size; // -1: the path names no file
    // When false, the load must clear the path in the settings, empty the image and leave RAM
    // visible at 0x8000.
    bool path_kept;
};

const CartridgeCase cartridge_cases[] = {
    {"short", 100, true},
    {"exact", 32768, true},
    {"longIsCut", 40000, true},
    {"missing", -1, false},
};

class CartridgeTest : public MachineFixture, public ::testing::WithParamInterface<CartridgeCase> {};

TEST_P(CartridgeTest, ReloadReadsAtMost32K) {
    const CartridgeCase& c = GetParam();
    MachineState& m = mc->m;
    // Old contents in the image show that a short file is followed by zeros and not by what the
    // last cartridge left.
    fill_pattern(m.cartridge_image, 50);
    fill_pattern(m.ram, 51);
    // Gives the machine RAM at 0x8000 and above, which is what the missing case must find there.
    mc->settings.ram_expansion = RamExpansion::plus_32k;
    apply_ram_setting(*mc);
    const fs::path path = dir.path() / "game.bin";
    std::vector<uint8_t> file;
    if (c.file_size >= 0) {
        file = pattern(static_cast<std::size_t>(c.file_size), 52);
        write_file(path, file);
    }
    mc->settings.cartridge_path = path.string();

    reload_cartridge(*session);

    // Zeros beyond the file: for the 100-byte case 100 bytes come from it and 32668 stay 0, and
    // for 40000 bytes the last 7232 are cut.
    std::array<uint8_t, cartridge_size> expected{};
    if (c.path_kept)
        std::copy_n(file.begin(), std::min<std::size_t>(file.size(), cartridge_size),
                    expected.begin());
    EXPECT_TRUE(m.cartridge_image == expected);
    EXPECT_EQ(mc->settings.cartridge_path, c.path_kept ? path.string() : "");
    // Status and menus are refreshed once for a loaded cartridge and not at all when the file is
    // missing.
    EXPECT_EQ(host.status_refreshes, c.path_kept ? 1 : 0);
    EXPECT_EQ(host.menu_updates, c.path_kept ? 1 : 0);
    for (int a : {0x8000, 0xC123, 0xFFFF}) {
        const std::size_t i = static_cast<std::size_t>(a);
        // The cartridge starts at 0x8000 and RAM at 0x4000, so address 0xC123 is byte 0x4123 of
        // the image or byte 0x8123 of RAM.
        EXPECT_EQ(mc->mem_read(static_cast<uint16_t>(a)),
                  c.path_kept ? expected[i - 0x8000] : m.ram[i - 0x4000]);
    }
    // RAM below 0x8000 stays visible whether or not a cartridge is mapped.
    EXPECT_EQ(mc->mem_read(0x4000), m.ram[0]);
}

INSTANTIATE_TEST_SUITE_P(CartridgeFiles, CartridgeTest, ::testing::ValuesIn(cartridge_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MachineFixture, LoadCartridgeCancelledUnmapsWithoutReset) {
    mc->settings.ram_expansion = RamExpansion::plus_32k;
    apply_ram_setting(*mc);
    mc->settings.cartridge_path = "old.bin";
    // The old cartridge is set up by hand: a filled image, a path and a new memory map, with no
    // file on disk.
    mc->m.cartridge_image.fill(0x99);
    update_memory_map(*mc);
    // Written straight into the array under the cartridge, as this byte must show up at 0x8000
    // once the cartridge is unmapped.
    mc->m.ram[0x8000 - 0x4000] = 0x11;
    // A marker: a hard reset would bring the counter to 0.
    mc->cpu.pc = 0x1234;
    // No value stands for a file dialog that was cancelled.
    host.choice = std::nullopt;

    load_cartridge_command(*session);

    EXPECT_EQ(host.choose_kinds, std::vector<FileKind>{FileKind::Cartridge});
    EXPECT_EQ(mc->settings.cartridge_path, "");
    EXPECT_EQ(mc->mem_read(0x8000), 0x11);
    EXPECT_EQ(mc->cpu.pc, 0x1234);
    // With the debugger closed a hard reset makes two pause calls, so an empty list confirms that
    // none took place.
    EXPECT_TRUE(host.pause_calls.empty());
}

TEST_F(MachineFixture, LoadCartridgeChosenMapsItAndResets) {
    const fs::path path = dir.path() / "game.bin";
    const std::vector<uint8_t> file = pattern(5000, 60);
    write_file(path, file);
    host.choice = path.string();
    mc->cpu.pc = 0x1234;

    load_cartridge_command(*session);

    EXPECT_EQ(mc->settings.cartridge_path, path.string());
    EXPECT_EQ(mc->cpu.pc, 0x0000);
    EXPECT_EQ(mc->mem_read(0x8000), file[0]);
    EXPECT_EQ(mc->mem_read(0x8000 + 4999), file[4999]);
    // The first byte past the 5000 of the file reads as 0.
    EXPECT_EQ(mc->mem_read(0x8000 + 5000), 0x00);
}

TEST_F(MachineFixture, UnloadCartridgeEmptiesItAndResets) {
    const fs::path path = dir.path() / "game.bin";
    write_file(path, pattern(5000, 61));
    mc->settings.cartridge_path = path.string();
    mc->settings.ram_expansion = RamExpansion::plus_32k;
    apply_ram_setting(*mc);
    hard_reset(*session);
    // Makes sure the image was loaded, or the check for zeros below would prove nothing. Two bytes
    // are joined because a single byte of the pattern could itself be 0.
    ASSERT_NE(mc->m.cartridge_image[0] | mc->m.cartridge_image[1], 0);
    mc->cpu.pc = 0x1234;
    // The reset above may have moved these counters, so only their growth during the command
    // counts.
    const int refreshes = host.status_refreshes;
    const int menus = host.menu_updates;

    unload_cartridge_command(*session);

    EXPECT_EQ(mc->settings.cartridge_path, "");
    EXPECT_TRUE(std::all_of(mc->m.cartridge_image.begin(), mc->m.cartridge_image.end(),
                            [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(mc->cpu.pc, 0x0000);
    EXPECT_GT(host.status_refreshes, refreshes);
    EXPECT_GT(host.menu_updates, menus);
    // A write that can be read back shows that RAM, and not the emptied cartridge, answers at
    // 0x8000.
    mc->mem_write(0x8000, 0x3C);
    EXPECT_EQ(mc->mem_read(0x8000), 0x3C); // RAM again
}

// ---------------------------------------------------------------------------
// The pause and the printer

TEST_F(MachineFixture, HardResetRestoresThePauseState) {
    struct Case {
        int paused;
        bool debugger_open;
        // The pause values the host receives in order: first 1 to stop, then the state from before
        // the reset. A machine already paused gets 1, 1 and so stays paused; with the debugger
        // open the host is not called.
        std::vector<int> calls;
    };
    const Case cases[] = {
        {0, false, {1, 0}},
        {1, false, {1, 1}},
        {0, true, {}},
    };
    for (const Case& c : cases) {
        // The host is shared by the cases, so the calls of the one before must be dropped.
        host.pause_calls.clear();
        mc->paused = c.paused;
        session->debugger_open = c.debugger_open;
        hard_reset(*session);
        EXPECT_EQ(host.pause_calls, c.calls) << "paused " << c.paused;
        EXPECT_EQ(mc->paused, c.paused);
    }
}

// Bytes reach the file unchanged: E9 is not converted to another encoding, and 0D is stored
// without a line feed after it.
TEST_F(MachineFixture, PrinterPortAppendsAndReadsZero) {
    // A line end puts the line on disk.
    for (uint8_t b : {uint8_t{'O'}, uint8_t{'K'}, uint8_t{0xE9}, uint8_t{0x0D}})
        mc->port_out(0x11, b);
    EXPECT_EQ(read_file(dir.path() / "tavril-printer.txt"),
              (std::vector<uint8_t>{'O', 'K', 0xE9, 0x0D}));
    EXPECT_EQ(mc->port_in(0x11), 0);
    mc->port_out(0x10, 0x33);
    EXPECT_EQ(mc->port_in(0x10), 0);
}

} // namespace
