// The session and its machine on programs and files that used to flood, block or loop.
#include "common/machine_fixture.h"
#include "core/text_id.h"

#include "frontend/printer_file.h"

#include <sys/stat.h>

namespace {

using namespace machine_test;

// Drives a whole session and its machine with endless guest loops, unusable folders and pipes, and
// checks that each trouble is told a bounded number of times and that nothing blocks. The fixture
// joins a recording host, which also keeps the warnings, to a session working in a temporary
// folder. Tests either run machine code in RAM or put files in that folder, then reset or read,
// and compare what the host, the printer or the memory holds.
struct WarningHost : RecordingHost {
    std::vector<TextId> warnings;
    void post_warning(TextId text_id) override { warnings.push_back(text_id); }
};

struct MachineReliability : ::testing::Test {
    WarningHost host;
    TempDir dir{"tavril_machine_rel"};
    // Built from the host and the folder, so it must stay declared after both: members are built
    // in this order and destroyed in reverse.
    std::unique_ptr<Session> session = std::make_unique<Session>(host, dir.path());
    Machine* mc = &session->mc;

    MachineReliability() {}
    // The code has to loop by itself, because the slices keep running whatever follows it in
    // memory.
    void run_code(const std::vector<uint8_t>& code, int slices) {
        for (std::size_t k = 0; k < code.size(); ++k)
            mc->mem_write(static_cast<uint16_t>(0x5000 + k), code[k]);
        mc->cpu.pc = 0x5000;
        for (int k = 0; k < slices; ++k) run_slice(*mc, 200);
    }
};

TEST_F(MachineReliability, FdEdIsReportedOncePerAddress) {
    testing::internal::CaptureStdout();
    // FD ED at 5000 and at 5004, over and over.
    run_code({0xFD, 0xED, 0x18, 0x00, 0xFD, 0xED, 0x18, 0xF8}, 2000);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Unrecognized instruction: FD ED at PC=5000\n"
                   "Unrecognized instruction: FD ED at PC=5004\n");
    // Proves that the loop really came round many times, so the two lines above are not just the
    // first pass.
    EXPECT_GT(mc->unrecognized_repeats, 1000);
}

TEST_F(MachineReliability, LostPrinterOutputIsPostedOnce) {
    fs::create_directory(dir.path() / printer_file_name); // the file cannot be opened
    // Prints 'A' and a line end through port 11, then 18 F6 jumps from 500A back to 5000, so every
    // pass loses another line.
    run_code({0x3E, 0x41, 0xD3, 0x11, 0x3E, 0x0D, 0xD3, 0x11, 0x18, 0xF6}, 200);
    EXPECT_EQ(host.warnings, std::vector<TextId>{TextId::printer_file_not_writable});
    EXPECT_TRUE(mc->printer.loss_reported);
}

TEST_F(MachineReliability, FifosInTheWorkingDirectoryAreNotOpened) {
    for (const char* name : {"tavril.key", "tavril.rom", printer_file_name})
        ASSERT_EQ(::mkfifo((dir.path() / name).c_str(), 0600), 0) << name;
    // With a built-in ROM the reset would not read tavril.rom, and that pipe would go untested.
    mc->settings.rom_choice = RomChoice::user_rom;
    hard_reset(*session); // reads tavril.key and tavril.rom: neither blocks
    EXPECT_TRUE(key_map_is_default(mc->key_map));
    EXPECT_FALSE(printer_write(session->printer, dir.path(), 'A'));
}

TEST_F(MachineReliability, OwnFilesThatCannotBeUsedAreToldAtEachHardReset) {
    // -1: no such file; -2: a folder of that name; else a file of that many bytes.
    struct Case {
        RomChoice rom_choice;
        long key_bytes;
        long rom_bytes;
        std::vector<std::string> told; // the files named, in order
    };
    const Case cases[] = {
        {RomChoice::basic11, -1, -1, {}},
        {RomChoice::basic11, 300, 100, {}}, // only the user ROM choice reads tavril.rom
        {RomChoice::basic11, 10, -1, {"tavril.key"}},
        {RomChoice::user_rom, -1, -1, {"tavril.rom"}},
        {RomChoice::user_rom, 300, 16394, {}},
        {RomChoice::user_rom, -2, 16384, {"tavril.key"}},
        {RomChoice::user_rom, 301, -2, {"tavril.rom", "tavril.key"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ROM " << to_int(c.rom_choice) << ", key map "
                                        << c.key_bytes << ", user ROM " << c.rom_bytes);
        for (const auto& [name, bytes] :
             {std::pair{"tavril.key", c.key_bytes}, std::pair{"tavril.rom", c.rom_bytes}}) {
            const fs::path p = dir.path() / name;
            // The cases share one folder, so the file or folder left by the case before must go
            // first.
            fs::remove_all(p);
            if (bytes == -2) fs::create_directory(p);
            if (bytes >= 0) write_file(p, pattern(static_cast<std::size_t>(bytes), 7));
        }
        mc->settings.rom_choice = c.rom_choice;
        host.own_file_notices.clear();
        hard_reset(*session);
        hard_reset(*session);
        // Two resets must tell everything twice. This also guards the loop below: with nothing
        // told it does not run, so there is no modulo by zero.
        ASSERT_EQ(host.own_file_notices.size(), 2 * c.told.size());
        for (std::size_t k = 0; k < host.own_file_notices.size(); ++k) {
            const std::string& line = host.own_file_notices[k];
            EXPECT_EQ(line, host.own_file_notices[k % c.told.size()]) << "again at the next reset";
            EXPECT_NE(line.find((dir.path() / c.told[k % c.told.size()]).string()),
                      std::string::npos)
                << line;
            EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        }
    }
}

TEST_F(MachineReliability, UserRomTrapsOnResumeAddressesAreNotPatched) {
    // The user ROM's trailer: read, write, sync traps, then the two patches.
    std::vector<uint8_t> rom(rom_size, 0);
    // The read and write traps stand on resume addresses and must be dropped to 0, while the sync
    // trap at 3AF3 is kept.
    const uint16_t traps[5] = {tape_sync_resume, tape_read_resume, 0x3AF3, 0x1E00, 0x3A81};
    for (uint16_t t : traps) {
        rom.push_back(static_cast<uint8_t>(t >> 8));
        rom.push_back(static_cast<uint8_t>(t));
    }
    write_file(dir.path() / "tavril.rom", rom);
    mc->settings.rom_choice = RomChoice::user_rom;
    EXPECT_EQ(read_user_rom(*mc, dir.path() / "tavril.rom"), "");
    select_rom(*mc);
    EXPECT_EQ(mc->m.tape_read_trap, 0);
    EXPECT_EQ(mc->m.tape_write_trap, 0);
    EXPECT_EQ(mc->m.tape_sync_trap, 0x3AF3);
    // The ROM was all zeros, so a 00 here means no patch was written, and the ED below is the
    // first byte of one.
    EXPECT_EQ(mc->m.user_rom[tape_sync_resume], 0x00);
    EXPECT_EQ(mc->m.user_rom[0x3AF3], 0xED);
}

} // namespace
